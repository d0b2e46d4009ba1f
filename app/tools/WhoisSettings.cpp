// Loading and storing the whois tool's settings.
#include "tools/WhoisSettings.h"

#include <strings.h>

#include <algorithm>

#include "platform/Registry.h"
#include "util/Format.h"

namespace {

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::string name;
  // The blank appended flushes the last name. Runs of separators add no empty names, e.g. "a,
  // b;;c" gives a, b, c.
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t' || c == ';') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

int ReadSeconds(platform::RegistryStore& store, const char* name, int def) {
  uint32_t value = 0;
  // A missing value or zero gives the default. Larger values are capped, e.g. 600 becomes 300, so
  // the result is 1 to 300.
  if (!store.GetDword(CWhoisSettings::kKey, name, &value) || value == 0) return def;
  return static_cast<int>(std::min<uint32_t>(value, 300));
}

bool ParsePort(const std::string& text, int& port) {
  // At most five digits, so `value` cannot overflow; "0443" gives 443 and "65536" fails the range
  // check. On failure `port` is left unchanged.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

const std::vector<std::string>& CWhoisSettings::DefaultAutoServers() {
  static const std::vector<std::string> kServers = {
      "whois.verisign-grs.com", "whois.networksolutions.com", "whois.godaddy.com", "whois.markmonitor.com",
      "whois.tucows.com",       "whois.enom.com",             "whois.namecheap.com", "whois.register.com",
  };
  return kServers;
}

const std::vector<std::string>& CWhoisSettings::DefaultServices() {
  static const std::vector<std::string> kServices = {
      "whois.iana.org",    "whois.verisign-grs.com", "whois.pir.org",     "whois.arin.net",
      "whois.ripe.net",    "whois.apnic.net",        "whois.lacnic.net",  "whois.afrinic.net",
      "whois.nic.uk",      "whois.denic.de",         "whois.networksolutions.com",
  };
  return kServices;
}

void CWhoisSettings::Load(platform::RegistryStore& store) {
  std::string text;
  // A stored list that splits into nothing falls back to the defaults, as does a missing one.
  autoServers = store.GetString(kKey, "AutoServers", &text) ? SplitNames(text) : std::vector<std::string>{};
  if (autoServers.empty()) autoServers = DefaultAutoServers();
  services = store.GetString(kKey, "Services", &text) ? SplitNames(text) : std::vector<std::string>{};
  if (services.empty()) services = DefaultServices();
  connectTimeoutSec = ReadSeconds(store, "ConnectTimeout", 10);
  readTimeoutSec = ReadSeconds(store, "ReadTimeout", 20);
  service = kAutoSelect;
  // Every spelling of the automatic choice is stored in memory as kAutoSelect.
  if (store.GetString(kKey, "ComboService", &text) && !text.empty()) service = IsAutoSelect(text) ? kAutoSelect : text;
  history.clear();
  if (store.GetString(kKey, "History", &text)) {
    size_t pos = 0;
    // The history is split on LF, empty lines are skipped, and at most kHistorySize entries are
    // read.
    while (pos < text.size() && history.size() < kHistorySize) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      if (end > pos) history.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
  }
}

util::Status CWhoisSettings::SaveService(platform::RegistryStore& store, const std::string& choice) {
  service = IsAutoSelect(choice) ? kAutoSelect : choice;
  return store.SetString(kKey, "ComboService", service);
}

bool CWhoisSettings::AddHistory(platform::RegistryStore& store, const std::string& query) {
  // A query holding a line break could not be kept as one entry.
  if (query.empty() || query.find_first_of("\r\n") != std::string::npos) return false;
  // Any equal entry (exact, with case) is removed first, so the query appears once, at the front.
  history.erase(std::remove(history.begin(), history.end(), query), history.end());
  history.insert(history.begin(), query);
  if (history.size() > kHistorySize) history.resize(kHistorySize);
  std::string text;
  // Joined with LF, the form Load splits.
  for (const std::string& q : history) text += (text.empty() ? "" : "\n") + q;
  return store.SetString(kKey, "History", text).ok();
}

std::vector<std::string> CWhoisSettings::ComboEntries() const {
  std::vector<std::string> entries{kAutoSelect};
  entries.insert(entries.end(), services.begin(), services.end());
  return entries;
}

bool CWhoisSettings::IsAutoSelect(const std::string& choice) {
  std::string t;
  for (char c : choice)
    if (c != ' ') t += c;
  return t.empty() || strcasecmp(t.c_str(), "<AutoSelect>") == 0 || strcasecmp(t.c_str(), "auto") == 0;
}

bool SplitWhoisService(const std::string& service, bool allowPort, std::string& host, int& port) {
  host = service;
  port = 43;
  std::string portText;
  // Bracket form: "[addr]:4343" gives the host inside the brackets and the port text after "]:".
  if (!service.empty() && service[0] == '[') {
    const size_t close = service.find(']');
    if (close == std::string::npos) return false;
    host = service.substr(1, close - 1);
    // Brackets with nothing after them give port 43, whatever `allowPort` is.
    if (close + 1 == service.size()) return true;
    if (service[close + 1] != ':') return false;
    portText = service.substr(close + 2);
  } else {
    const size_t colon = service.find(':');
    // More than one colon: a bare IPv6 address.
    if (colon == std::string::npos || service.find(':', colon + 1) != std::string::npos) return true;
    host = service.substr(0, colon);
    portText = service.substr(colon + 1);
  }
  // Only a port text reaches here. It fails when a port is not allowed or the text is invalid,
  // e.g. "whois.example:4343" without `allowPort`.
  return allowPort && ParsePort(portText, port);
}
