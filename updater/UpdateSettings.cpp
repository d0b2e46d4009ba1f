// The updater's settings; see UpdateSettings.h.
#include "UpdateSettings.h"

#include <strings.h>

#include <cstdlib>

#include "platform/Folders.h"
#include "platform/Registry.h"

namespace {

// The value names IsKnownName accepts; strcasecmp matches them without regard to case, so
// "updateftpport" counts as known.
const char* const kNames[] = {"UpdateFtpHost", "UpdateFtpPort",    "UpdateFtpUser",  "UpdateFtpPassword",
                              "UpdateHttpServer", "UpdateWebPage", "UpdateTimeoutMs"};

// Letters, digits, dots and hyphens for host names, plus ":", "[" and "]" so IPv6 addresses pass
// with or without brackets; a blank, "@" or "/" fails.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '[' || c == ']';
}

bool IsNumber(const std::string& v, long lo, long hi) {
  // At most nine digits and no sign, so atol cannot overflow a long; "65536" gets past this and
  // then fails the range, while "+21", " 21" and "" fail here.
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  long n = std::atol(v.c_str());
  return n >= lo && n <= hi;
}

// A location the updater may use: http or https, no blanks or control
// bytes, no account inside it.
bool IsWebLocation(const std::string& v) {
  if (v.compare(0, 7, "http://") != 0 && v.compare(0, 8, "https://") != 0) return false;
  for (unsigned char c : v)
    if (c <= 0x20 || c == 0x7f) return false;
  size_t hostStart = v.find("//") + 2;
  size_t hostEnd = v.find('/', hostStart);
  std::string authority = v.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  return !authority.empty() && authority.find('@') == std::string::npos;
}

// A host holding ":" but not starting with "[" gets brackets, so "::1" becomes "[::1]" and the ":"
// before the port in FtpUrl is not read as part of the address; any other host is returned as it
// is.
std::string HostPart(const std::string& host) {
  // A bare IPv6 address gets its brackets.
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

}  // namespace

bool UpdateSettings::IsKnownName(const std::string& name) {
  for (const char* n : kNames)
    if (strcasecmp(n, name.c_str()) == 0) return true;
  return false;
}

bool UpdateSettings::Validate(const std::string& name, const std::string& value, std::string* error) {
  // Names compare without regard to case, as in IsKnownName.
  auto is = [&](const char* n) { return strcasecmp(n, name.c_str()) == 0; };
  bool ok = true;
  if (is("UpdateFtpHost")) {
    // Every byte must pass; an empty host passes, which leaves FTP unset because HasFtp tests for
    // emptiness.
    for (char c : value) ok = ok && IsHostChar(c);
    if (!ok) *error = "UpdateFtpHost takes a host name or address only";
  } else if (is("UpdateFtpPort")) {
    ok = IsNumber(value, 1, 65535);
    if (!ok) *error = "UpdateFtpPort takes a port number from 1 to 65535";
  } else if (is("UpdateTimeoutMs")) {
    ok = IsNumber(value, 100, 600000);
    if (!ok) *error = "UpdateTimeoutMs takes milliseconds from 100 to 600000";
  } else if (is("UpdateHttpServer") || is("UpdateWebPage")) {
    // An empty value is allowed so the server or the page can be unset.
    ok = value.empty() || IsWebLocation(value);
    if (!ok) *error = name + " takes an http:// or https:// location without blanks or an account";
  } else if (is("UpdateFtpUser") || is("UpdateFtpPassword")) {
    // Only bytes below 0x20 and 0x7f fail; bytes from 0x80 up are kept.
    for (unsigned char c : value) ok = ok && c >= 0x20 && c != 0x7f;
    if (!ok) *error = name + " cannot hold control characters";
  } else {
    // A name not handled above fails with its own message; error is written only on failure.
    ok = false;
    *error = "unknown setting " + name;
  }
  return ok;
}

void UpdateSettings::Load(platform::RegistryStore& store) {
  *this = UpdateSettings();
  std::string text;
  uint32_t number = 0;
  std::string error;
  auto text_of = [&](const char* name, std::string* out) {
    // A stored text that fails Validate is dropped without notice; the error text is not used.
    if (store.GetString(kKey, name, &text) && Validate(name, text, &error)) *out = text;
  };
  // Numbers may be stored as numbers or as text.
  auto number_of = [&](const char* name, int* out) {
    // The DWORD form is tried first and checked through its decimal text, so a stored 70000 for
    // the port fails and the text form is tried next; a text "8021" passes and is converted by
    // atoi.
    if (store.GetDword(kKey, name, &number) && Validate(name, std::to_string(number), &error))
      *out = static_cast<int>(number);
    else if (store.GetString(kKey, name, &text) && Validate(name, text, &error))
      *out = std::atoi(text.c_str());
  };
  text_of("UpdateFtpHost", &ftpHost);
  number_of("UpdateFtpPort", &ftpPort);
  text_of("UpdateFtpUser", &ftpUser);
  text_of("UpdateFtpPassword", &ftpPassword);
  text_of("UpdateHttpServer", &httpServer);
  text_of("UpdateWebPage", &webPage);
  number_of("UpdateTimeoutMs", &timeoutMs);
}

std::string UpdateSettings::FtpUrl(const std::string& file) const {
  return "ftp://" + HostPart(ftpHost) + ":" + std::to_string(ftpPort) + "/" + file;
}

std::string UpdateSettings::HttpUrl(const std::string& file) const {
  std::string base = httpServer;
  // The first "/" after the scheme's "//" ends host[:port].
  size_t hostEnd = base.find('/', base.find("//") + 2);
  if (hostEnd == std::string::npos || hostEnd + 1 == base.size()) {
    if (hostEnd != std::string::npos) base.resize(hostEnd);
    base += kDefaultHttpFolder;
  } else if (base.back() != '/') {
    base += '/';
  }
  return base + file;
}

std::string UpdateSettings::DownloadPage() const {
  // The web page comes first, then the HTTP folder itself (HttpUrl of an empty name), else an
  // empty text.
  if (!webPage.empty()) return webPage;
  if (HasHttp()) return HttpUrl("");
  return {};
}

std::string UpdaterDataFolder(platform::RegistryStore& store) {
  const char* home = std::getenv("LOOKWISE_HOME");
  // When LOOKWISE_HOME is set and not empty, the stored DBPath is not consulted.
  if (home && *home) return platform::DataFolder();
  std::string stored;
  // Only an absolute DBPath (leading "/") is used; a relative or empty one falls back to
  // platform::DataFolder(). A trailing "/" is added so callers can append names such as
  // "Downloads/".
  if (store.GetString(UpdateSettings::kKey, "DBPath", &stored) && !stored.empty() && stored.front() == '/')
    return stored.back() == '/' ? stored : stored + "/";
  return platform::DataFolder();
}
