// Which index database to open and how: the connection file "Lookwise.udl"
// in the program folder, or by default the embedded database "LwFs40.sdf"
// there; then the opening itself, with the error boxes of both steps. A new,
// empty database gets the program's schema and shipped rows on first open.
#pragma once

#include <functional>
#include <string>
#include <vector>

class MAdoDb;

class CDbConnection {
 public:
  static constexpr const char* kConnectionFile = "Lookwise.udl";
  static constexpr const char* kDefaultProvider = "Microsoft.SQLSERVER.CE.OLEDB.4.0";
  static constexpr const char* kProviderLibrary = "sqlceoledb40.dll";
  static constexpr const char* kDefaultDbFile = "LwFs40.sdf";

  // `dbPath`: the program folder (DBPath), ending in "/".
  explicit CDbConnection(std::string dbPath);

  // Reads the connection file, or builds the default connection string when
  // there is none. False after showing an error box.
  bool ReadConnectionSettings();
  // Opens `db` with the connection string (nothing when it is open already).
  // A database without any table gets the schema and shipped rows. On
  // failure, with `showErrors`, shows the connection error box.
  bool OpenDatabase(MAdoDb& db, bool showErrors);
  // Whether the embedded engine's library can be loaded and opened; when not,
  // the two texts the installer shows.
  static bool CheckRuntime(std::string* first, std::string* second);

  // The first argument of the command line, quoted in the connection error.
  void SetCommandLineArg1(const std::string& arg) { arg1_ = arg; }
  // Run once right after a successful open (the "Compact" start-up command
  // uses it); its result becomes the result of OpenDatabase.
  void SetAfterOpen(std::function<bool(MAdoDb&)> step) { afterOpen_ = std::move(step); }
  // The statements the role reads first, read ahead on a server right after
  // the next open (MAdoDb::ReadAhead), before the check for an empty
  // database; given the connection, whose dialect spells some of them.
  void SetReadAhead(std::function<std::vector<std::string>(MAdoDb&)> reads) { readAhead_ = std::move(reads); }

  const std::string& ConnString() const { return connString_; }
  // The database file ("" for a server database).
  const std::string& DbFile() const { return dbFile_; }
  // The file name without folder, or the server's database name.
  const std::string& DbName() const { return dbName_; }
  const std::string& ProviderLibrary() const { return providerLibrary_; }
  // The database file as it was just before the last open.
  const std::string& DbFileAtOpen() const { return dbFileAtOpen_; }
  std::string ConnectionFilePath() const { return dbPath_ + kConnectionFile; }
  // The default connection string for a database file.
  static std::string DefaultConnString(const std::string& provider, const std::string& file);

 private:
  std::string dbPath_;
  std::string connString_;
  std::string dbFile_;
  std::string dbName_;
  std::string providerLibrary_;
  std::string dbFileAtOpen_;
  std::string arg1_;
  std::function<bool(MAdoDb&)> afterOpen_;
  std::function<std::vector<std::string>(MAdoDb&)> readAhead_;
};
