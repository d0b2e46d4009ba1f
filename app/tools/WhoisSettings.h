// What the whois tool keeps between runs, under its own registry key: the
// ordered list of servers of the automatic walk, the services offered for
// choosing, the time limits of a request, the service last chosen and the
// recent queries. Every value has a default, so a fresh profile works.
#pragma once

#include <string>
#include <vector>

#include "util/Status.h"

namespace platform {
class RegistryStore;
}

class CWhoisSettings {
 public:
  static constexpr const char* kKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\WhoIs";
  // The first entry of the service choice: walk the automatic list.
  static constexpr const char* kAutoSelect = " <Auto Select>";
  static constexpr size_t kHistorySize = 20;

  // "AutoServers": names separated by blanks or commas, tried in order; a
  // registry server first, then registrar servers.
  std::vector<std::string> autoServers;
  // "Services": the services offered after " <Auto Select>".
  std::vector<std::string> services;
  int connectTimeoutSec = 10;  // "ConnectTimeout"
  int readTimeoutSec = 20;     // "ReadTimeout": the whole reply
  std::string service = kAutoSelect;  // "ComboService": the remembered choice
  std::vector<std::string> history;   // "History": one query a line, newest first

  static const std::vector<std::string>& DefaultAutoServers();
  static const std::vector<std::string>& DefaultServices();

  // Reads every value; a missing or empty one takes its default, a time
  // limit is kept within 1 to 300 seconds.
  void Load(platform::RegistryStore& store);
  // Remembers the service chosen (" <Auto Select>" for the automatic walk).
  [[nodiscard]] util::Status SaveService(platform::RegistryStore& store, const std::string& choice);
  // Puts `query` first in the history (once; at most kHistorySize are
  // kept) and writes the history back. A query with a line break is not kept.
  bool AddHistory(platform::RegistryStore& store, const std::string& query);

  // " <Auto Select>" followed by the services offered.
  std::vector<std::string> ComboEntries() const;
  // Whether `choice` means the automatic walk ("", " <Auto Select>" or
  // "auto", any case, blanks ignored).
  static bool IsAutoSelect(const std::string& choice);
};

// Splits a service into host and port. "host:port" and "[v6-address]:port"
// give that port only with `allowPort`; otherwise, and for a bare name or
// address, the port is 43. False when a port is given but not allowed or
// not a number from 1 to 65535.
bool SplitWhoisService(const std::string& service, bool allowPort, std::string& host, int& port);
