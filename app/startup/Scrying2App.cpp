// Start-up of the program: from the command line to the one role it runs.
#include "startup/Scrying2App.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <iostream>

#include "database/PatchPass.h"
#include "db/NameIndex.h"
#include "db/SysSettings.h"
#include "fulltext/UnicodeWordsSetting.h"
#include "index/FirstUse.h"
#include "index/PathsCommand.h"
#include "database/CompactDb.h"
#include "platform/FileOps.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/WaitHelper.h"
#include "ui/SearchScreen.h"
#include "ui/SearchScreenOptions.h"
#include "startup/ShellIntegration.h"
#include "startup/ToolRoles.h"
#include "startup/Uninstall.h"
#include "tools/AnalysisRole.h"
#include "tools/WhoisRole.h"
#include "util/DisplayText.h"
#include "util/ProgramNames.h"
#include "util/Format.h"

namespace {

// The install check applies to every code but these, which neither read
// the index nor change it while an install builds it.
bool SkipsInstallCheck(int code) {
  switch (code) {
    case kArgEnableAutoIndex:
    case kArgEnableAutoUpdate:
    case kArgFindDups:
    case kArgFileAnalyzer:
    case kArgFindTypes:
    case kArgWhoIs:
    case kArgAutoIndex:
    case kArgChecksum:
      return true;
    default:
      return false;
  }
}

// Codes that run the search window (or a reindex that may end in one):
// these hold the single-instance lock when they come first.
bool IsInteractive(int code) {
  return (code >= kArgReindex && code <= kArgSearchFile) ||
         (code >= kArgDefaultOneInstance && code <= kArgAbout);
}

void ShowError(const std::string& text) {
  platform::ShowMessageBox(kAppName, "", text, platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

CScrying2App::CScrying2App(MComLineArg args)
    : args_(std::move(args)), registry_(&platform::RegistryStore::User()) {
  services_.db = &db_;
  services_.log = &log_;
  services_.settings = &settings_;
  services_.registry = registry_;
  services_.paths = &pathMgr_;
  services_.dbSettings = &sysSettings_;
  services_.locks = &locks_;
  services_.requestExit = [this] { RequestExit(); };
  platform::SetReporter(&reporter_);
}

CScrying2App::~CScrying2App() {
  // The user-interface settings go back to the store, unless this process
  // removed the program's keys or never got as far as its connection.
  if (settingsLoaded_ && connectionRead_ && !uninstalled_ && settingsWriteError_.empty()) {
    if (util::Status saved = settings_.Save(*registry_); !saved.ok())
      log_.AlwaysLog("CScrying2App::~CScrying2App() cannot save settings: " + saved.message());
  }
  platform::SetReporter(nullptr);
}

const std::vector<std::string>& CScrying2App::ValueOptionNames() {
  // A role that takes a "--name value" option lists its name here.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (const std::string& n : SearchValueOptionNames()) names.push_back(n);
    for (const auto* more : {&AnalysisValueOptionNames(), &WhoisValueOptionNames(), &ToolValueOptionNames()})
      for (const std::string& n : *more)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    names.push_back("priority");  // the auto-index monitor's
    return names;
  }();
  return kNames;
}

std::string CScrying2App::GetVersion(int dots) {
  std::string version = kAppVersion;
  size_t cut = std::string::npos;
  for (int i = 0, from = 0; i < dots; ++i) {
    cut = version.find('.', static_cast<size_t>(from));
    if (cut == std::string::npos) break;
    from = static_cast<int>(cut) + 1;
  }
  if (dots < 1 || dots > 3 || cut == std::string::npos) return version;
  return version.substr(0, cut);
}

int CScrying2App::InitInstance() {
  command_ = ClassifyCommandLine(args_);
  if (command_.showHelp) return DoShowHelp();

  if (command_.startupArg == kArgExitNow) return DoExitNow();

  if (IsInteractive(command_.startupArg)) TakeSingleInstanceLock();

  if (command_.startupArg == kArgDefaultOneInstance) {
    if (!IsFirstInstance()) {
      // The running search window comes forward; nothing else starts.
      if (platform::BroadcastMessage(kMsgShowSearchDlg, 0, 0)) return kExitOk;
      std::fprintf(stderr, "%s: cannot reach the running search window\n", kExeName);
      return kExitFailed;
    }
    command_.startupArg = kArgInteractive;
  }

  if (int rc = CheckInstallLock(); rc != kExitOk) return rc;

  LoadSettings();
  DoStartLog();

  if (!ReadConnection()) return kExitFailed;
  connectionRead_ = true;
  helpFile_ = settings_.dbPath + "Scrying2.chm";

  return RunRole(command_.startupArg);
}

int CScrying2App::DoShowHelp() {
  // A terminal program has no active window, so the heading says the
  // arguments were invalid; the text itself tells the two cases apart.
  std::string text = BuildHelpText(args_.GetOrigComLine(), command_.helpAsked);
  platform::ShowMessageBox(kAppName, HelpHeading(command_.helpAsked, false), text,
                           platform::MB_OK |
                               (command_.helpAsked ? platform::MB_ICONINFORMATION : platform::MB_ICONWARNING));
  return command_.helpAsked ? kExitOk : kExitInvalidArgs;
}

int CScrying2App::DoExitNow() {
  std::vector<int> reached;
  bool posted = platform::BroadcastMessage(kMsgExitNow, 0, 0, &reached);
  if (!posted) {
    std::fprintf(stderr, "%s: cannot reach the running instances\n", kExeName);
    return kExitFailed;
  }
  // The wait is for the processes that were asked to exit; a reindex run by
  // a script, which has no window to hear the message, is not waited for.
  CWaitHelper().WaitForProcessesToEnd(reached, kOtherInstancesExitWaitMs);
  return kExitOk;
}

bool CScrying2App::TakeSingleInstanceLock() {
  // Held by another process: this one is not the first instance. No start
  // is refused for that.
  util::Status taken = locks_.TakeSingleInstance();
  if (!taken.ok() && !taken.Is(util::Status::Code::kBusy))
    std::fprintf(stderr, "%s: %s\n", kExeName, DisplayText(taken.message()).c_str());
  return taken.ok();
}

int CScrying2App::CheckInstallLock() {
  int code = command_.startupArg;
  if (code == kArgInstall) {
    if (CreateInstallLock()) return kExitOk;
    ShowError(StrFormat("%s %s Error: Install CreateLock encountered.  Please report this error", kAppName,
                        GetVersion(2).c_str()));
    return kExitFailed;
  }
  if (SkipsInstallCheck(code) || !InstallIsRunning()) return kExitOk;
  ShowError(StrFormat("%s %s is currently building your Search index.  Please wait until initial indexing "
                      "completes before running %s.  (StartupArg=%d)",
                      kAppName, GetVersion(2).c_str(), kAppName, code));
  return kExitFailed;
}

bool CScrying2App::CreateInstallLock() { return locks_.CreateInstall(); }

void CScrying2App::ReleaseInstallLock() { locks_.ReleaseInstall(); }

bool CScrying2App::InstallIsRunning() { return AppLocks::InstallIsRunning(); }

bool CScrying2App::TakeIndexingLock() { return locks_.TakeIndexing(); }

void CScrying2App::ReleaseIndexingLock() { locks_.ReleaseIndexing(); }

void CScrying2App::LoadSettings() {
  // A failed write-back (a read-only settings store) still leaves a
  // complete record: start-up goes on, and the log says why.
  if (util::Status loaded = settings_.Load(*registry_, std::time(nullptr)); !loaded.ok())
    settingsWriteError_ = loaded.message().empty() ? std::string("unknown error") : loaded.message();
  settingsLoaded_ = true;
  services_.programFile = CShellIntegration::ProgramFile(settings_.dbPath);
}

void CScrying2App::DoStartLog() {
  // The data folder holds the index and the logs, the names and words of
  // the user's files: it is private, and one made by an earlier version
  // open to others is tightened once.
  std::string privateNote;
  const util::Status madePrivate = platform::MakeDataFolderPrivate(settings_.dbPath, &privateNote);
  const std::string& privateError = madePrivate.message();
  if (!madePrivate.ok())
    std::fprintf(stderr, "%s: %s\n", kExeName, DisplayText(privateError).c_str());
  // The log file is made with the first line written, opening with the
  // banner; a process that has nothing to log takes no file of the ten.
  log_.Init(settings_.LogFolder(), settings_.dbPath, kAppName);
  log_.StartLog_Delayed(kAppVersion);
  if (!privateNote.empty()) log_.AlwaysLog("CScrying2App::InitInstance() " + privateNote);
  if (!privateError.empty()) log_.AlwaysLog("CScrying2App::InitInstance() " + privateError);
  if (!settingsWriteError_.empty())
    log_.AlwaysLog("CScrying2App::InitInstance() the settings are used as read, unsaved: " + settingsWriteError_);
  std::string note = registry_->TakeCorruptionNote();
  if (!note.empty()) log_.AlwaysLog("CScrying2App::InitInstance() " + note);
  if (settings_.logApp) log_.EnableAppLog();
  if (settings_.logSql) log_.EnableSqlLog();
  if (settings_.logFcl) log_.EnableFclLog();
}

// The connection file is read, or the default connection string built; a
// failure has been shown to the user and ends start-up.
bool CScrying2App::ReadConnection() {
  db_.SetLogMgr(&log_);
  connection_ = std::make_unique<CDbConnection>(settings_.dbPath);
  std::string first;
  if (args_.Get(0, first)) connection_->SetCommandLineArg1(first);
  return connection_->ReadConnectionSettings();
}

std::optional<SearchOptions> CScrying2App::OneShotSearch(int code) const {
  if (code != kArgSearch && code != kArgInteractive && code != kArgSearchFile && code != kArgAbout)
    return std::nullopt;
  StartupCommand command = command_;
  command.startupArg = code;
  util::StatusOr<SearchOptions> parsed = ParseSearchOptions(args_, command);
  if (!parsed.ok() || !parsed->OneShot()) return std::nullopt;
  return std::move(*parsed);
}

std::vector<std::string> CScrying2App::StartupReads(MAdoDb& db, const SearchOptions* oneShot) const {
  // The open's check for an empty database, the layout check, the index's
  // settings and the path rules (with the question whether there are any).
  std::vector<std::string> reads = {db.Dialect().CountTablesSql(), kDbVersionSql};
  auto add = [&reads](const std::vector<std::string>& more) { reads.insert(reads.end(), more.begin(), more.end()); };
  add(CDbSysSettings::LoadSqls());
  add(FirstUseDefaultsSqls());
  add(CPathMgr::ReloadSqls());
  if (oneShot) {
    // The question whether the index was ever built, how its words are
    // split, what the first search reads before its own statement, and
    // whether names have their trigram index.
    add(NeverBuiltSqls());
    reads.push_back(UnicodeWordsSql());
    add(CSearchScreen::FirstRunReads(db));
    if (oneShot->hasName) reads.push_back(nameindex::ExistsSql(db));
  }
  return reads;
}

// The roles that use the index open it here (connection errors are shown to
// the user), then read the settings kept in the index; false ends the role.
bool CScrying2App::DoOpenDatabase() {
  if (!connection_->OpenDatabase(db_, true)) return false;
  if (!CheckDatabaseLayout()) return false;
  if (!sysSettings_.Load(db_)) {
    log_.AlwaysLog("CScrying2App::DoOpenDatabase() cannot load the database settings");
    std::fprintf(stderr, "%s: cannot load the settings of the index database\n", kExeName);
    return false;
  }
  return true;
}

int CScrying2App::RunRole(int code) {
  switch (code) {
    case kArgTestErrReport:
      return DoTestErrReport();
    case kArgEnableAutoIndex:
      return DoEnableAutoIndex();
    case kArgEnableAutoUpdate:
      return DoEnableAutoUpdate();
    case kArgAutoIndex:
      return AutoIndexMonitor();
    case kArgUninstall:
      return DoUninstall();
    case kArgInstall:
      return DoInstallRole();
    case kArgRegSqlCe:
      return RegSqlCeRole();
    case kArgFindDups:
      return FindDupsRole();
    case kArgChecksum:
      return ChecksumRole();
    case kArgFileAnalyzer:  // tool windows
    case kArgFindTypes:
      return RoleNotAvailable(code);
    case kArgWhoIs:
      return WhoIsRole();
    case kArgPatchComplete:
    case kArgAnalysis:
    case kArgReindex:
    case kArgReindexFast:
    case kArgSearch:
    case kArgInteractive:
    case kArgSearchFile:
    case kArgCompact:
    case kArgAbout:
    case kArgPaths:
      return RunDatabaseRole(code);
    default:
      return RoleNotAvailable(code);
  }
}

int CScrying2App::DoTestErrReport() {
  // There is no crash-report library on this platform; the role proves the
  // log works and ends normally.
  log_.AlwaysLog("CScrying2App::TestErrReport() test error report, no crash-report library loaded");
  std::fprintf(stderr, "%s: test error report written to %s\n", kExeName, log_.GetLogFile().c_str());
  return kExitOk;
}

int CScrying2App::DoEnableAutoIndex() {
  if (util::Status on = settings_.WriteAutoIndex(*registry_, true); !on.ok()) {
    std::fprintf(stderr, "%s: cannot switch auto-indexing on: %s\n", kExeName, DisplayText(on.message()).c_str());
    return kExitFailed;
  }
  DoUpdateAutoStart();
  return kExitOk;
}

int CScrying2App::DoEnableAutoUpdate() {
  if (util::Status on = settings_.WriteAutoUpdate(*registry_, true); !on.ok()) {
    std::fprintf(stderr, "%s: cannot switch the update check on: %s\n", kExeName,
                 DisplayText(on.message()).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// The autostart entry follows "AutoIndex"; failures are logged and never
// stop the role.
void CScrying2App::DoUpdateAutoStart() {
  CShellIntegration(&log_, services_.programFile).UpdateAutoStart(settings_.autoIndex);
}

int CScrying2App::DoUninstall() {
  // The settings must not be written back into the keys just deleted.
  uninstalled_ = true;
  return Uninstall(services_, kOtherInstancesExitWaitMs) ? kExitOk : kExitFailed;
}

// The compaction of the "Compact" command, run right after the database
// opened; the connection it reopens is the role's from then on.
bool CScrying2App::CompactAfterOpen() {
  if (RefuseReadOnly(kArgCompact)) return false;
  // A compaction that failed ends the command with its failure.
  const bool compacted = CDbCompact(services_, {.waitMs = kOtherInstancesExitWaitMs}).Compact(nullptr, true, false) == 1;
  return compacted && db_.IsOpen();
}

int CScrying2App::RunDatabaseRole(int code) {
  if (code == kArgCompact) connection_->SetAfterOpen([this](MAdoDb&) { return CompactAfterOpen(); });
  connection_->SetReadAhead([this, code](MAdoDb& db) {
    const std::optional<SearchOptions> oneShot = OneShotSearch(code);
    searchReadAhead_ = oneShot.has_value();
    return StartupReads(db, oneShot ? &*oneShot : nullptr);
  });
  if (!DoOpenDatabase()) return handedOver_ ? kExitOk : kExitFailed;
  if ((code == kArgReindex || code == kArgReindexFast || code == kArgPatchComplete) && RefuseReadOnly(code))
    return kExitFailed;
  // After its compaction, "Compact" goes on as the search window.
  if (code == kArgCompact) code = kArgInteractive;
  PrepareIndexLists();
  // A role that goes on to read what it reads for itself reads it fresh; a
  // one-shot search still takes its first reads from what was read ahead.
  if (!searchReadAhead_) db_.DropReadAhead();
  if (code == kArgPaths) return PathsRole();
  if (code == kArgPatchComplete) return PatchCompleteRole();
  if (code == kArgAnalysis) return DoAnalysisRole();
  if (code == kArgReindex || code == kArgReindexFast) {
    int rc = ReindexRole(code);
    // The first instance goes on as the search window of the folder, unless
    // asked to end; without a terminal there is no one to type at it.
    if (rc != kExitOk || ExitRequested() || command_.exitAfterReindex || !IsFirstInstance() ||
        !isatty(STDIN_FILENO))
      return rc;
    return SearchRole(kArgSearch);
  }
  switch (code) {
    case kArgSearch:
    case kArgInteractive:
    case kArgSearchFile:
    case kArgAbout:
      return SearchRole(code);
    default:
      break;
  }
  // Each role that works on the index goes here once it exists.
  return RoleNotAvailable(code);
}

// A new index gets its default path lists and full-text extensions before
// anything reads them, so a first reindex finds them in place; then the
// program's path rules are loaded.
void CScrying2App::PrepareIndexLists() {
  bool needed = false;
  // An index that cannot be written is searched as it stands.
  if (!db_.IsReadOnly() && NeedsFirstUseDefaults(db_, &needed) && needed) {
    newIndex_ = true;
    if (util::Status stored = StoreFirstUseDefaults(db_, settings_.dbPath, &log_); !stored.ok())
      std::fprintf(stderr, "%s: cannot store the default index paths: %s\n", kExeName,
                   DisplayText(stored.message()).c_str());
  }
  pathMgr_.Reload(&db_);
}

int CScrying2App::PathsRole() {
  std::vector<std::string> pieces;
  std::string piece;
  for (int i = 1; args_.Get(i, piece); ++i) pieces.push_back(piece);
  return RunPathsCommand(db_, pathMgr_, pieces, settings_.dbPath, std::cout);
}

bool CScrying2App::RefuseReadOnly(int code) {
  if (!db_.IsReadOnly()) return false;
  std::string text = StrFormat("%s: %s changes the index, but the index %s is read-only here (a read-only file, "
                               "folder or mount); searches still work",
                               kExeName, StartupArgName(code), db_.GetBackend()->DataSource().c_str());
  log_.AlwaysLog(text);
  std::fprintf(stderr, "%s\n", DisplayText(text).c_str());
  return true;
}

int CScrying2App::RoleNotAvailable(int code) {
  std::string text = StrFormat("%s: the %s role is not available yet", kExeName, StartupArgName(code));
  log_.AlwaysLog(text);
  std::fprintf(stderr, "%s\n", text.c_str());
  return kExitFailed;
}
