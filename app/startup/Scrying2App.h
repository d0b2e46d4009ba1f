// The application object: every start of Lookwise56 classifies its command
// line, takes the named locks that keep roles from colliding, loads the
// settings, starts the log and runs exactly one role, then ends. It owns the
// log, the database, the settings, the path rules and the locks, and lends
// them to the roles as one AppServices record.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cmdline/ComLineArg.h"
#include "database/DbConnection.h"
#include "db/AdoDb.h"
#include "db/SysSettings.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "platform/Reporter.h"
#include "services/AppServices.h"
#include "services/AppSettings.h"
#include "startup/StartupCommand.h"
#include "ui/WindowLaunch.h"

namespace platform {
class RegistryStore;
}  // namespace platform
struct CInstallSteps;

// Exit codes of the program.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // a failure, or the user cancelled
  kExitInvalidArgs = 2,  // the command line named no role
};

class CScrying2App {
 public:
  explicit CScrying2App(MComLineArg args);
  ~CScrying2App();
  CScrying2App(const CScrying2App&) = delete;
  CScrying2App& operator=(const CScrying2App&) = delete;

  // Names of the "--name value" options this program takes; they are taken
  // out of the command line before it is classified.
  static const std::vector<std::string>& ValueOptionNames();

  // Start-up and the one role; returns the process's exit code.
  int InitInstance();

  // The version cut before its first, second or third dot ("5", "5.6",
  // "5.6.1"); any other count gives the whole version.
  static std::string GetVersion(int dots);

  int StartupArg() const { return command_.startupArg; }
  const StartupCommand& Command() const { return command_; }
  const MComLineArg& ComLine() const { return args_; }
  // Whether this process holds the single-instance lock.
  bool IsFirstInstance() const { return locks_.HoldsSingleInstance(); }

  // The install lock, held while an install runs; false when another
  // process holds it.
  bool CreateInstallLock();
  void ReleaseInstallLock();
  static bool InstallIsRunning();
  // The indexing lock: only the one process that indexes holds it. False
  // (and nothing held) when another process holds it.
  bool TakeIndexingLock();
  void ReleaseIndexingLock();
  bool HoldsIndexingLock() const { return locks_.HoldsIndexing(); }

  // Windows or the terminal for the interactive roles ("--gui", "--terminal").
  void SetDisplayChoice(eDisplayChoice choice) { display_ = choice; }
  bool UsesWindows() const { return WantWindows(display_); }
  // Windows asked for by "--gui": one-shot work then reports in windows too.
  bool WindowsForced() const { return display_ == eDisplayChoice::kWindow; }

  // Set when the user asks to leave the program from a progress window.
  void RequestExit() { exitRequested_ = true; }
  bool ExitRequested() const { return exitRequested_; }

  CLogMgr& Log() { return log_; }
  CAppSettings& Settings() { return settings_; }
  platform::RegistryStore& Registry() { return *registry_; }
  const std::string& DBPath() const { return settings_.dbPath; }
  const std::string& HelpFile() const { return helpFile_; }
  // The index database shared by the roles (open once DoOpenDatabase
  // succeeded) and the program's path rules, loaded from it.
  MAdoDb& Db() { return db_; }
  // How the index is reached (set once the connection settings are read)
  // and the settings kept in the index (loaded after the open).
  CDbConnection& Connection() { return *connection_; }
  CDbSysSettings& SysSettings() { return sysSettings_; }
  CPathMgr& PathMgr() { return pathMgr_; }
  // All of the above as the roles borrow them.
  AppServices& Services() { return services_; }

  // Runs the role of `code` once start-up is done; each role returns the
  // exit code.
  int RunRole(int code);

 private:
  int DoShowHelp();
  int DoExitNow();
  bool TakeSingleInstanceLock();
  int CheckInstallLock();
  void LoadSettings();
  void DoStartLog();
  bool ReadConnection();
  bool DoOpenDatabase();
  // What a role reads from the index before its own work: on a server these
  // statements go in one message right after the connection opens.
  // `oneShot`: the options of a search run once on the terminal, or null.
  std::vector<std::string> StartupReads(MAdoDb& db, const SearchOptions* oneShot) const;
  // The options when `code` runs one search on the terminal and ends.
  std::optional<SearchOptions> OneShotSearch(int code) const;

  int DoTestErrReport();
  int DoEnableAutoIndex();
  int DoEnableAutoUpdate();
  int AutoIndexMonitor();
  int RunDatabaseRole(int code);
  void PrepareIndexLists();
  int PathsRole();
  int ReindexRole(int code);
  int ReindexWork(int code);
  int SearchRole(int code);
  int SearchWindowRole(int code, SearchRoleRequest& ctx);
  int DoAnalysisRole();
  int WhoIsRole();
  // The file tools on the terminal (ToolRoles.cpp).
  int FindDupsRole();
  int ChecksumRole();
  // The first start on an index never built (FirstStart.cpp): false when
  // the user asked to leave while it was being built.
  bool IndexNeverBuilt();
  // The statements IndexNeverBuilt runs, in its order.
  static std::vector<std::string> NeverBuiltSqls();
  bool DoFirstStart(bool oneShot);
  void AskForUnicodeWords();
  bool CompactAfterOpen();
  int DoUninstall();
  void DoUpdateAutoStart();
  int RoleNotAvailable(int code);
  // A role that changes the index on an index opened read-only: says so and
  // returns true.
  bool RefuseReadOnly(int code);
  // Install, provider check and second patch pass (InstallRoles.cpp), and
  // start-up's look at the opened database: false ends the process.
  CInstallSteps MakeInstallSteps();
  int DoInstallRole();
  int RegSqlCeRole();
  int PatchCompleteRole();
  bool CheckDatabaseLayout();

  MComLineArg args_;
  StartupCommand command_;
  platform::RegistryStore* registry_;
  // What the library reports goes to the terminal (a window role's boxes
  // through the box shower it installs); installed for the process's life.
  platform::TerminalReporter reporter_;
  CAppSettings settings_;
  CLogMgr log_;
  MAdoDb db_;
  std::unique_ptr<CDbConnection> connection_;
  CDbSysSettings sysSettings_;
  CPathMgr pathMgr_;
  AppLocks locks_;
  AppServices services_;
  std::string helpFile_;
  bool settingsLoaded_ = false;
  // Why the settings could not be written back at start ("" when they
  // could): logged once the log has started, and no second write is tried.
  std::string settingsWriteError_;
  bool connectionRead_ = false;
  bool uninstalled_ = false;
  bool exitRequested_ = false;
  eDisplayChoice display_ = eDisplayChoice::kAuto;
  bool newIndex_ = false;  // this start gave the index its first path lists
  // Set when the opening of the index handed the work to a new process (an
  // empty server database initialised on request): this one ends well.
  bool handedOver_ = false;
  // The start-up read ahead what a one-shot search reads first (on a server).
  bool searchReadAhead_ = false;
};
