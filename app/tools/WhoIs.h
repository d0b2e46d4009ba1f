// The whois lookup (CWhoIs): asks one WHOIS service (TCP port 43) for the
// record of a domain name or network address, or walks an ordered list of
// services until one knows the name. A registry's reply that names the
// registrar's server (" Whois Server:") is followed once; the services asked
// during one lookup are remembered, so a referral back to one of them ends
// the lookup instead of looping. The output text and the status line are
// what a window or the terminal shows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/TcpClient.h"
#include "util/Status.h"

struct WhoisConfig {
  // The automatic walk: attempt n asks entry n.
  std::vector<std::string> autoServers;
  // Services that may be given in the "host:port" form (the configured
  // lists); a referral naming any other service gets port 43.
  std::vector<std::string> knownServices;
  platform::TcpLimits limits;
};

struct WhoisResult {
  std::string output;      // lines separated by CR LF
  bool retrieved = false;  // a reply was received and the lookup did not fail
  double seconds = 0;
  bool automatic = false;  // the lookup walked the automatic list

  // "Successfully Retrieved Whois (0.125 seconds)" or
  // "Failed to Retrieve Whois (...)".
  std::string StatusLine() const;
};

class CWhoIs {
 public:
  explicit CWhoIs(WhoisConfig config);

  // One lookup of `query` (trimmed first) at `service`, or along the
  // automatic list when `service` is "" or " <Auto Select>".
  WhoisResult Lookup(const std::string& query, const std::string& service);

  // The query as it is sent: trimmed, each word holding non-ASCII letters
  // in its ASCII (IDNA) form. Invalid argument for a query that holds a
  // line break or another control character (it would reach the server as
  // a second command) or a name that has no ASCII form.
  static util::StatusOr<std::string> PrepareQuery(const std::string& typed);
  // The next service named by a referral in `reply`: the trimmed text after
  // " Whois Server:" up to the end of its line. "" when there is none, or
  // when that line has no line end (the reply may have been cut there).
  static std::string FindReferral(const std::string& reply);
  // Whether the reply says the service does not know the name.
  static bool IsNoMatch(const std::string& reply);

 private:
  enum class eRequest { kReply, kEmpty, kCycle, kFailed };
  eRequest DoRequest(const std::string& service, const std::string& query, bool fromReferral, std::string& reply);
  bool MayUsePort(const std::string& service) const;

  WhoisConfig config_;
  std::map<std::string, std::string> visited_;  // services asked in this lookup, to "1"
  std::string output_;
};
