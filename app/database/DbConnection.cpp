// The connection file and the opening of the index.
#include "database/DbConnection.h"

#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/ConnString.h"
#include "platform/MessageBox.h"
#include "util/Format.h"
#include "util/TextHelpers.h"

namespace {

// The box caption and the three runtime texts; CheckRuntime hands out the first two, and
// OpenDatabase puts the first and the verify text in front of the connection error when the
// runtime check fails.
constexpr const char* kCaption = "Lookwise";
constexpr const char* kRuntimeFirst = "The Lookwise database (SQLite) requires the SQLite library to be installed. ";
constexpr const char* kRuntimeSecond = "\r\n>Install the SQLite library (libsqlite3) then re-run this installer\r\n";
constexpr const char* kRuntimeVerify = "\r\n>Please verify the SQLite library (libsqlite3) is installed\r\n\r\n";

using util::Trim;

// True only for an existing regular file: an empty path, a missing path or a folder all give
// false.
bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The text after the last '/', or the whole path when it has none; an empty path gives an empty
// name.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CDbConnection::CDbConnection(std::string dbPath) : dbPath_(std::move(dbPath)) {}

std::string CDbConnection::DefaultConnString(const std::string& provider, const std::string& file) {
  return StrFormat(
      "Provider=%s;Persist Security Info=False;SSCE:Max Database Size=4090;Data Source=%s;SSCE:Max Buffer "
      "Size=20000;SSCE:autoshrink threshold=100;SSCE:Flush Interval=20;SSCE:Default Lock Timeout=20000",
      provider.c_str(), file.c_str());
}

// Without a connection file, the default embedded database in the program folder is used and the
// result is true. Otherwise only the first active line counts, and the result is false once an
// error box has been shown.
bool CDbConnection::ReadConnectionSettings() {
  const std::string udl = ConnectionFilePath();
  std::ifstream in(udl, std::ios::binary);
  if (!in) {
    // dbPath_ ends in "/", so this simply joins folder and file name.
    dbFile_ = dbPath_ + kDefaultDbFile;
    connString_ = DefaultConnString(kDefaultProvider, dbFile_);
    providerLibrary_ = dbPath_ + kProviderLibrary;
    dbName_ = kDefaultDbFile;
    return true;
  }

  std::string line, active;
  bool found = false;
  // The first line that is not blank and does not start with ';' after trimming is the active one.
  // Every line after it is ignored.
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    active = t;
    found = true;
    break;
  }

  std::string heading, text;
  bool valid = false;
  if (found) {
    connString_ = active;
    // A server line returns here, before dbName_ is derived from the file name below, because it
    // has no file.
    if (connstr::IsServerProvider(active)) {
      // A server database: its name, and no file to check.
      std::string name;
      if (connstr::GetToken(active, "DATABASE", &name) && !name.empty()) {
        dbName_ = name;
        dbFile_.clear();
        return true;
      }
      platform::ShowMessageBox(kCaption, "Error: Missing DATABASE=",
                               "Within DB connection file:\r\n  " + udl + "\r\nOn Line:\r\n  " +
                                   connstr::MaskPasswords(active) + "\r\nMissing token:\r\n  DATABASE=",
                               platform::MB_OK | platform::MB_ICONERROR);
      return false;
    } else {
      std::string file;
      bool hasFile = connstr::GetToken(active, "DATA SOURCE", &file) && !file.empty();
      if (!hasFile) {
        heading = "Error: Missing DATA SOURCE=";
        text = "Within DB connection file:\r\n  " + udl + "\r\nOn Line:\r\n  " + connstr::MaskPasswords(active) +
               "\r\nMissing token:\r\n  DATA SOURCE=";
      } else if (file.find('/') == std::string::npos) {
        // A bare file name lives in the program folder.
        std::string full = dbPath_ + file;
        connstr::SetToken(connString_, "DATA SOURCE", full);
        file = full;
      }
      dbFile_ = hasFile ? file : std::string();
      // The provider is accepted when the line contains the default provider's text anywhere, or
      // when the embedded-provider test says so. Only then does the line count as valid.
      if (active.find(kDefaultProvider) != std::string::npos || connstr::IsEmbeddedProvider(active)) {
        providerLibrary_ = kProviderLibrary;
        valid = true;
      }
      // This is checked even when the provider was accepted, so a valid line that names a missing
      // file still fails with this heading.
      if (hasFile && !FileExists(dbFile_)) {
        heading = "Error: Database file not found";
        text = "Database file not found\r\n  " + dbFile_;
      }
    }
  }
  // Only a line with no earlier error gets the unknown-provider heading.
  if (found && !valid && heading.empty()) {
    heading = "Error: Unknown provider";
    text = "Within the DB connection file:\r\n  " + udl + "\r\nOn Line:\r\n  " + connstr::MaskPasswords(active) +
           "\r\nthe provider is not one this program can use: Provider=SQLite (a file) or Provider=PostgreSQL "
           "(a server).";
  } else if (!found || !valid) {
    heading = "Error: No connection string is valid and active";
    text = "Within the DB connection file:\r\n  " + udl +
           "\r\nno uncomment-ed line was found.  Either this file is empty, or all lines are commented out (e.g "
           "prefixed with a ;)";
  }
  if (!heading.empty()) {
    platform::ShowMessageBox(kCaption, heading, text, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  // For a file database this becomes the name shown as DbName, e.g. "/opt/app/idx.sdf" gives
  // "idx.sdf".
  dbName_ = BaseName(dbFile_);
  return true;
}

// Opens an in-memory database and runs SELECT 1 to prove the library works. The probe is closed on
// both paths. The texts are filled only on failure, and only where their pointers are given.
bool CDbConnection::CheckRuntime(std::string* first, std::string* second) {
  MAdoDb probe;
  bool ok = probe.OpenConn("Provider=SQLite;Data Source=:memory:");
  int one = 0;
  ok = ok && probe.QueryOneInt("SELECT 1", one, Report::kSilent) && one == 1;
  probe.Close();
  if (ok) return true;
  if (first) *first = kRuntimeFirst;
  if (second) *second = kRuntimeSecond;
  return false;
}

bool CDbConnection::OpenDatabase(MAdoDb& db, bool showErrors) {
  // Read ahead at the first open only: a later one reads as it goes.
  const auto reads = std::exchange(readAhead_, nullptr);
  if (db.IsOpen()) return true;
  // Recorded before connecting, so it holds the file this open attempt was aimed at.
  dbFileAtOpen_ = dbFile_;
  std::string error;
  // A compaction renames a fresh copy over the file; an open that met the
  // file while it was being replaced reads a mix of both and sees it as
  // damaged. It tries once more, on the new file.
  auto replacedMeanwhile = [&](const std::string& text) {
    return MAdoDb::IsSqlCe(connString_) &&
           (text.find("malformed") != std::string::npos || text.find("not a database") != std::string::npos);
  };
  util::Status open = db.Connect(connString_);
  // The embedded engine has no round trip to save: not even the list is made.
  if (open.ok() && reads && !db.Dialect().EmbeddedFile()) db.ReadAhead(reads(db));
  // When the connect itself failed, this stays OK. The failure text then comes from the connect
  // (see the retry test).
  util::Status made = open.ok() ? schemascript::CreateIfEmpty(db) : util::Status::OK();
  bool opened = open.ok();
  bool ready = opened && made.ok();
  // Only one retry, after a 250 ms pause. The read-ahead is not repeated on the second connection.
  if (!ready && replacedMeanwhile(opened ? made.message() : open.message())) {
    db.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    open = db.Connect(connString_);
    made = open.ok() ? schemascript::CreateIfEmpty(db) : util::Status::OK();
    opened = open.ok();
    ready = opened && made.ok();
  }
  if (opened) {
    if (ready) {
      // The step is moved out and cleared before it runs, so it runs at most once. The database
      // stays open even when the step returns false.
      if (!afterOpen_) return true;
      auto step = std::move(afterOpen_);
      afterOpen_ = nullptr;
      return step(db);
    }
    error = made.message();
    // Closing here matters: otherwise the next OpenDatabase would see an open connection and
    // return true without the schema.
    db.Close();
  } else {
    error = open.message();
  }
  if (!showErrors) return false;
  // Passwords are masked before the connection string is shown.
  std::string text = "Connection error:" + error + "\t\r\n\r\nConnection File:\r\n   " +
                     connstr::MaskPasswords(connString_);
  if (!arg1_.empty()) text += "\r\n\r\nCommand Line Argumement 1: " + arg1_;
  std::string first, second;
  if (!CheckRuntime(&first, &second)) text = first + kRuntimeVerify + text;
  platform::ShowMessageBox(kCaption, "Database Connection Error", text, platform::MB_OK | platform::MB_ICONERROR);
  return false;
}
