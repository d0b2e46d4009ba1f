// Version numbers, the version file and the program file's version record.
#include "UpdateVersion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "util/ProgramNames.h"

namespace {

// Strips blanks, tabs, CR and LF at both ends; a text of only those gives "".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Reads digits up to the first non-digit, so "12a" gives 12 and "x" gives 0; the value is held at
// 999999999 so it always fits an int.
int LeadingNumber(const std::string& text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), 999999999L);
  }
  return static_cast<int>(value);
}

// Refuses names that start with "." ("..", ".hidden"), hold a path separator or a control byte, or
// exceed 255 bytes, before the name is joined to a folder and a location.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return true;
}

// Exactly 64 hex digits of either case; ParseUpdateConfig lower-cases them afterwards.
bool IsSha256(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string PrintableText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Only C0 control bytes and DEL are escaped, so a tab becomes "\x09"; bytes from 0x80 up are
    // kept as they are.
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ParseVersion(const std::string& text, std::array<int, 4>* parts) {
  size_t dots[3];
  size_t from = 0;
  // Finds the first three dots in turn; a fourth dot stays in the last part's text, where
  // LeadingNumber stops, so "1.2.3.4.5" reads as 1, 2, 3, 4.
  for (size_t& d : dots) {
    d = text.find('.', from);
    if (d == std::string::npos) return false;
    from = d + 1;
  }
  (*parts)[0] = LeadingNumber(text.substr(0, dots[0]));
  (*parts)[1] = LeadingNumber(text.substr(dots[0] + 1));
  (*parts)[2] = LeadingNumber(text.substr(dots[1] + 1));
  (*parts)[3] = LeadingNumber(text.substr(dots[2] + 1));
  return true;
}

bool IsVersionCurrent(const std::string& local, const std::string& remote) {
  std::array<int, 4> l{}, r{};
  if (!ParseVersion(local, &l) || !ParseVersion(remote, &r)) return false;
  for (int i = 0; i < 4; ++i) {
    if (l[i] != r[i]) return l[i] > r[i];
  }
  return true;
}

std::string VersionFileLine(const std::string& text) {
  size_t hash = text.find('#');
  // A text without "#" yields no line at all, so Run treats such a version file as having no text.
  return hash == std::string::npos ? std::string() : text.substr(0, hash);
}

bool ParseUpdateConfig(const std::string& text, UpdateConfig* config, std::string* error) {
  const std::string line = VersionFileLine(text);
  const std::string kRelease = "Release=";
  // The prefix must be at the very start; a leading blank fails.
  if (line.compare(0, kRelease.size(), kRelease) != 0) {
    *error = line.empty() ? "the version file has no text before \"#\"" : "the version file does not begin with \"Release=\"";
    return false;
  }
  std::string rest = line.substr(kRelease.size());
  size_t star1 = rest.find('*');
  // The second "*" is sought only after the first; fewer than two gives the three-field error.
  size_t star2 = star1 == std::string::npos ? star1 : rest.find('*', star1 + 1);
  if (star2 == std::string::npos) {
    *error = "the version file has fewer than three fields";
    return false;
  }
  UpdateConfig c;
  // Version and date reach the user's screen, so their control bytes are escaped; the installer
  // name stays raw and is checked by IsPlainFileName instead.
  c.version = PrintableText(Trim(rest.substr(0, star1)));
  c.date = PrintableText(Trim(rest.substr(star1 + 1, star2 - star1 - 1)));
  std::string tail = rest.substr(star2 + 1);
  size_t star3 = tail.find('*');
  c.installer = Trim(tail.substr(0, star3));
  if (star3 != std::string::npos) {
    c.sha256 = Trim(tail.substr(star3 + 1));
    if (!IsSha256(c.sha256)) {
      *error = "the version file's checksum is not a SHA-256 in hex";
      return false;
    }
    std::transform(c.sha256.begin(), c.sha256.end(), c.sha256.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  }
  if (!IsPlainFileName(c.installer)) {
    *error = "the version file's installer name is not a plain file name";
    return false;
  }
  *config = c;
  return true;
}

std::string ReadProgramFileVersion(const std::string& programFile) {
  std::ifstream in(programFile, std::ios::binary);
  if (!in) return {};
  // Reads the whole program file into memory to search it for the record.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string prefix = kVersionRecordPrefix;
  // The prefix may also stand alone where a program names it; the record is
  // the one followed by a version.
  for (size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
    size_t start = at + prefix.size();
    size_t end = bytes.find('\0', start);
    // The version must end at a NUL, be non-empty and hold at most 40 bytes; otherwise the search
    // goes on from at+1, so overlapping matches are not missed.
    if (end == std::string::npos || end == start || end - start > 40) continue;
    std::string version = bytes.substr(start, end - start);
    std::array<int, 4> parts{};
    // The first occurrence whose text parses as a version wins; one that does not parse is
    // skipped.
    if (ParseVersion(version, &parts)) return version;
  }
  return {};
}
