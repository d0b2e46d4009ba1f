// Connection strings: tokens, providers, engine settings, masking.
#include "db/ConnString.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "util/TextHelpers.h"

namespace connstr {
namespace {

// Upper-cases one byte at a time through unsigned char, so bytes above 127 never reach toupper as
// negative values; each byte maps to exactly one byte, so the result has the same length as the
// input.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

using util::Trim;

// Position of the value of `key` ("KEY=" at the start or after ";", blanks
// allowed around the key), npos when absent.
size_t FindValue(const std::string& conn, const std::string& key, size_t* keyStart) {
  // Both the string and the key are upper-cased, so matching ignores case, and any position found
  // in `up` is the same position in `conn`.
  const std::string up = Upper(conn);
  const std::string k = Upper(key);
  size_t from = 0;
  while (from <= up.size()) {
    size_t p = up.find(k, from);
    if (p == std::string::npos) return std::string::npos;
    // A hit counts only as a whole key. Walking back over blanks must reach the start or a ';',
    // and walking forward over blanks must reach '='. For "Port" in "Transport=1;Port=5", the hit
    // at 5 is rejected because byte 4 is 'S'. The hit at 12 follows the ';' at 11, so the value
    // starts at 17.
    size_t before = p;
    while (before > 0 && (up[before - 1] == ' ' || up[before - 1] == '\t')) --before;
    size_t after = p + k.size();
    while (after < up.size() && (up[after] == ' ' || up[after] == '\t')) ++after;
    if ((before == 0 || up[before - 1] == ';') && after < up.size() && up[after] == '=') {
      if (keyStart) *keyStart = before;
      return after + 1;
    }
    from = p + 1;
  }
  return std::string::npos;
}

// atoi reads only a leading number: "512KB" gives 512, and text with no leading number, such as
// "abc", gives 0.
int ToInt(const std::string& s) { return std::atoi(s.c_str()); }

// libpq conninfo values go in single quotes with \ and ' escaped.
void AddConninfo(std::string& out, const char* key, const std::string& value) {
  // An empty value writes no key at all, so a missing port or user leaves no "port=''" in the
  // conninfo.
  if (value.empty()) return;
  if (!out.empty()) out += ' ';
  out += key;
  out += "='";
  for (char c : value) {
    // Each backslash or quote gets a backslash in front: the value a'b becomes user='a\'b'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
}

}  // namespace

bool GetToken(const std::string& conn, const std::string& key, std::string* value) {
  size_t v = FindValue(conn, key, nullptr);
  if (v == std::string::npos) return false;
  // The value runs to the next ';' or to the end of the string, so a value can never hold a ';'
  // itself.
  size_t end = conn.find(';', v);
  if (value) *value = Trim(conn.substr(v, end == std::string::npos ? std::string::npos : end - v));
  return true;
}

bool SetToken(std::string& conn, const std::string& key, const std::string& value) {
  const size_t v = FindValue(conn, key, nullptr);
  if (v == std::string::npos) return false;
  size_t end = conn.find(';', v);
  if (end == std::string::npos) end = conn.size();
  // The blanks around the old value stay where they were.
  size_t first = conn.find_first_not_of(" \t\r\n", v);
  // An empty or all-blank value puts `first` on `end`, so the new value is inserted right before
  // the ';' or at the end of the string.
  if (first == std::string::npos || first > end) first = end;
  size_t last = end;
  while (last > first && std::string_view(" \t\r\n").find(conn[last - 1]) != std::string_view::npos) --last;
  conn.replace(first, last - first, value);
  return true;
}

bool IsEmbeddedProvider(const std::string& conn) {
  std::string up = Upper(conn);
  // This text is searched anywhere in the string, not only as the value of Provider.
  if (up.find("SQLSERVER.CE.OLEDB") != std::string::npos) return true;
  std::string provider;
  return GetToken(conn, "Provider", &provider) && Upper(provider) == "SQLITE";
}

bool IsServerProvider(const std::string& conn) {
  std::string provider;
  if (!GetToken(conn, "Provider", &provider)) return false;
  std::string up = Upper(provider);
  // rfind from 0 is a prefix test, so "SQLNCLI11" matches; PostgreSQL must match whole, in any
  // case.
  return up.rfind("SQLNCLI", 0) == 0 || up == "POSTGRESQL";
}

util::StatusOr<lwdb::ConnectSpec> ToConnectSpec(const std::string& conn) {
  lwdb::ConnectSpec parsed;
  lwdb::ConnectSpec* target = &parsed;
  // The embedded test runs first, so a string holding the CE provider text anywhere is treated as
  // embedded even when its Provider names a server.
  if (IsEmbeddedProvider(conn)) {
    target->type = 2;
    if (!GetToken(conn, "Data Source", &target->file) || target->file.empty())
      return util::Status::InvalidArgument("Missing token: DATA SOURCE=");
    std::string v;
    // A token that is present but not numeric still sets its field, to 0.
    if (GetToken(conn, "SSCE:Max Buffer Size", &v)) target->cacheKb = ToInt(v);
    if (GetToken(conn, "SSCE:Default Lock Timeout", &v)) target->busyTimeoutMs = ToInt(v);
    if (GetToken(conn, "SSCE:Max Database Size", &v)) target->maxSizeMb = ToInt(v);
    if (GetToken(conn, "SSCE:Flush Interval", &v)) target->flushIntervalS = ToInt(v);
    return parsed;
  }
  if (IsServerProvider(conn)) {
    target->type = 1;
    std::string host, port, db, user;
    // The host comes from Server, else Host. Data Source is read whenever the host is still empty,
    // including after an empty "Server=".
    if (!GetToken(conn, "Server", &host)) GetToken(conn, "Host", &host);
    if (host.empty()) GetToken(conn, "Data Source", &host);
    GetToken(conn, "Port", &port);
    if (!GetToken(conn, "DATABASE", &db)) GetToken(conn, "Initial Catalog", &db);
    if (!GetToken(conn, "User ID", &user)) GetToken(conn, "UID", &user);
    if (db.empty()) return util::Status::InvalidArgument("Missing token: DATABASE=");
    // A host given as "host,port" (the server provider's form).
    size_t comma = host.find(',');
    // "Data Source=db1,5433" with no Port gives host "db1" and port "5433". An explicit Port wins,
    // and the part after the comma is dropped.
    if (comma != std::string::npos) {
      if (port.empty()) port = Trim(host.substr(comma + 1));
      host = Trim(host.substr(0, comma));
    }
    std::string ci;
    AddConninfo(ci, "host", host);
    AddConninfo(ci, "port", port);
    AddConninfo(ci, "dbname", db);
    AddConninfo(ci, "user", user);
    AddConninfo(ci, "connect_timeout", "30");
    AddConninfo(ci, "application_name", "Lookwise");
    target->conninfo = ci;
    return parsed;
  }
  return util::Status::InvalidArgument("Unknown provider in the connection string");
}

std::string MaskPasswords(const std::string& conn) {
  std::string out = conn;
  // Both keys are matched as FindValue matches them: in any case, with blanks allowed before '='.
  for (const char* key : {"Password", "Pwd"}) {
    size_t from = 0;
    for (;;) {
      size_t keyStart = 0;
      // FindValue searches only the tail starting at `from`, so its position is shifted back by
      // `from`. For "A=1;Pwd=abc;B=2", v is 8 and end is 11, giving "A=1;Pwd=***;B=2". The next
      // search then starts at 11, past the mask.
      size_t v = FindValue(out.substr(from), key, &keyStart);
      if (v == std::string::npos) break;
      v += from;
      size_t end = out.find(';', v);
      if (end == std::string::npos) end = out.size();
      out.replace(v, end - v, "***");
      from = v + 3;
    }
  }
  return out;
}

}  // namespace connstr
