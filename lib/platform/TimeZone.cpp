// The local time zone: TZ, the /etc/localtime link, /etc/timezone.
#include "platform/TimeZone.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform {
namespace {

// The part of a zone file's path after "zoneinfo/", or "".
std::string ZoneOfPath(const std::string& path) {
  // Searches for the first "zoneinfo/" anywhere in the path, so
  // "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin" and a path without it gives "".
  const std::string marker = "zoneinfo/";
  const size_t at = path.find(marker);
  return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

}  // namespace

std::string LocalTimeZoneName() {
  if (const char* tz = std::getenv("TZ")) {
    std::string value = tz;
    if (value.empty()) return "UTC";
    // A leading ':' is dropped, so ":Europe/Berlin" is returned as "Europe/Berlin".
    if (value[0] == ':') value.erase(0, 1);
    // Only an absolute file path is cut down to its zone part. A path without "zoneinfo/" yields
    // "" rather than falling through to the link.
    return value[0] == '/' ? ZoneOfPath(value) : value;
  }
  char link[4096];
  // readlink does not terminate the buffer, so only the first n bytes are used.
  const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n > 0) {
    const std::string zone = ZoneOfPath(std::string(link, static_cast<size_t>(n)));
    if (!zone.empty()) return zone;
  }
  std::ifstream file("/etc/timezone");
  std::string line;
  if (std::getline(file, line)) {
    // Trailing blanks and a '\r' are trimmed. An all-blank line gives "".
    const size_t end = line.find_last_not_of(" \t\r");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
  }
  return {};
}

std::string LocalUtcOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is seconds east of UTC: 19800 prints "+05:30" and -12600 prints "-03:30".
  long seconds = local.tm_gmtoff;
  const char sign = seconds < 0 ? '-' : '+';
  if (seconds < 0) seconds = -seconds;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, seconds / 3600, seconds / 60 % 60);
  return text;
}

}  // namespace platform
