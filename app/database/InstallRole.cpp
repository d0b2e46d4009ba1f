// The install role in both its forms, and start-up's question for an empty
// server database.
#include "database/InstallRole.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>

#include "database/PatchPass.h"
#include "db/AdoDb.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "finder/FileFind.h"
#include "index/MapPath.h"
#include "index/PathDefaults.h"
#include "index/ReindexDb.h"
#include "index/ReindexRecords.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "progress/DlgProgress.h"
#include "util/DisplayText.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

void Log(const AppServices& app, const std::string& text) {
  if (app.log) app.log->AlwaysLog(text);
}

// Runs a step of another part of the program, or says it is not there.
template <typename Fn, typename... Args>
void RunStep(const AppServices& app, const Fn& step, const char* what, Args... args) {
  // Calling an empty std::function throws std::bad_function_call, so a step that was not supplied
  // is only logged and skipped.
  if (step) {
    step(args...);
  } else {
    Log(app, StrFormat("Install: %s is not available; skipped", what));
  }
}

// Counts as set only when there is a registry store, the value can be read, and it is not zero; a
// missing value means the paths are not set by hand.
bool ManInitPathsSet(platform::RegistryStore* registry) {
  uint32_t value = 0;
  return registry && registry->GetDword(kInstallKey, kManInitPaths, &value) && value != 0;
}

// The text stored in the run's record; kHandedOver and any other end fall to "Indexing Failed",
// though WriteRecords skips kHandedOver.
const char* StatusOf(ReindexEnd end) {
  switch (end) {
    case ReindexEnd::kCompleted: return "Indexing Successfully Completed";
    case ReindexEnd::kCanceled: return "Indexing Canceled";
    case ReindexEnd::kNoPaths: return "No indexing was done.";
    default: return "Indexing Failed";
  }
}

// Steps 7 and 9 of the install: the full index, then the records of the run.
class CInstallIndexRun {
 public:
  explicit CInstallIndexRun(AppServices& app) : app_(app) {}

  // The start is wall-clock time for the record, while the duration comes from the steady clock so
  // a clock change during the run cannot skew it (90 s gives elapsedMs_ 90000).
  ReindexEnd Index(CDlgProgress* prog) {
    MAdoDb& db = *app_.db;
    finder_.Init(&db, app_.log);
    start_ = std::time(nullptr);
    const auto tick = std::chrono::steady_clock::now();
    _ReindexDb(app_, {.mode = rlTakeLock,
                      .finder = &finder_,
                      .prog = prog,
                      .initial = true,
                      .finishCompleted = false,
                      .end = &end_,
                      .runsInstall = true});
    elapsedMs_ = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tick).count());
    return end_;
  }

  void WriteRecords() {
    // A handed-over run or one with no paths leaves no records.
    if (end_ == ReindexEnd::kHandedOver || end_ == ReindexEnd::kNoPaths) return;
    MAdoDb& db = *app_.db;
    CReindexRecord record;
    record.startTime = start_;
    record.elapsedMs = elapsedMs_;
    record.status = StatusOf(end_);
    // The indexed count is the number of Uri rows once the run has ended.
    record.indexedCount = db.QueryRowCt("Uri");
    WriteReindexRecords(db, app_.log, finder_, record);
  }

 private:
  AppServices& app_;
  MFileFind finder_;
  // Stays kFailed until _ReindexDb writes the run's end through the pointer passed as `.end`.
  ReindexEnd end_ = ReindexEnd::kFailed;
  std::time_t start_ = 0;
  int elapsedMs_ = 0;
};

}  // namespace

// Order matters: the correlated subquery gives NULL for a word no longer in FtsWord, and the
// DELETE then removes exactly those rows.
void RebuildWordUsage(MAdoDb& db) {
  db.Exec_NoRowCt("UPDATE FtsWordUsage SET WordID=(SELECT W.WordID FROM FtsWord W WHERE W.WordText=FtsWordUsage.WordText)",
                  Report::kLog);
  db.Exec_NoRowCt("DELETE FROM FtsWordUsage WHERE WordID IS NULL", Report::kLog);
}

util::Status StoreMissingDefaultPaths(MAdoDb& db, const std::string& programFolder) {
  CMap_Path defaults(false), defaultOmits(true);
  BuildDefaultPaths(defaults, defaultOmits, programFolder);
  CMap_Path stored(false), storedOmits(true);
  // Both stored lists must load; otherwise nothing is added or saved.
  if (!stored.LoadAll(&db) || !storedOmits.LoadAll(&db))
    return util::Status::DbError("cannot read the path lists: " + db.LastStatus().message());
  // Defaults marked deleted are skipped, and an entry is matched by its path text, so stored
  // entries are never replaced.
  auto addMissing = [](const CMap_Path& from, CMap_Path& to) {
    for (const CMap_Path::Entry& e : from.Entries())
      if (!e.deleted && !to.FindText(e.idxPath)) to.Add(e.idxPath, e.includeFiles, true);
  };
  addMissing(defaults, stored);
  addMissing(defaultOmits, storedOmits);

  // BeginTrans_Auto tells whether this call opened the transaction; if a caller's transaction is
  // already open, committing or rolling back is left to that caller.
  const bool own = db.BeginTrans_Auto();
  // The two messages are joined, so an empty result means both lists were saved.
  std::string failed = stored.Save(&db).status.message();
  failed += storedOmits.Save(&db).status.message();
  if (own) {
    if (failed.empty()) {
      db.CommitTrans();
    } else {
      db.RollbackTrans();
    }
  }
  if (!failed.empty()) return util::Status::DbError(failed);
  return util::Status::OK();
}

bool RunInstall(AppServices& app, CInstallSteps& steps, bool setupForm) {
  if (!steps.openDatabase || !steps.openDatabase(true)) return false;
  MAdoDb& db = *app.db;

  CInstallSchema schemaSteps(app);
  schemaSteps.PreInstall();
  // Loaded once before the version is read and again after the patches and the path store; only a
  // failure of the second load ends the install.
  if (app.dbSettings) app.dbSettings->Load(db);

  int version = 0;
  if (!ReadDbVersion(db, &version, true)) return false;
  // Patches run only when the stored version is below schema::kDbVersion.
  if (version < schema::kDbVersion) CPatchPass(app, true).Run(version);

  // A failure to store the default paths is only logged; the install goes on with whatever the
  // lists hold.
  if (util::Status stored = StoreMissingDefaultPaths(db, app.DbPath()); !stored.ok())
    Log(app, "Install: default paths: " + stored.message());
  if (app.dbSettings && !app.dbSettings->Load(db)) return false;

  if (setupForm) {
    RunStep(app, steps.showConfig, "the configuration window", true);
  } else if (ManInitPathsSet(app.registry)) {
    if (steps.showConfig) {
      if (steps.showConfig(false)) Log(app, "User Manually configured paths");
    } else {
      Log(app, "Install: the configuration window is not available; the index paths stay as stored");
    }
  }

  CDlgProgress prog;
  prog.PreInit(0xffffff, 0xffffff, 16185078, 0xda0000, 0xff0000);
  prog.Init({.estimateThreshold = 17, .extraSwitch = true});
  prog.Display(pmTitle, InstallTitle("Detecting Apps"));
  prog.Display("Configuring...");
  Log(app, "Settings.DbLoad_IndexPaths...");
  if (app.paths) app.paths->Reload(&db);
  prog.Display("Integrating...");
  Log(app, "ShellIntFunc...");
  RunStep(app, steps.installShellVerbs, "the folder verbs");

  Log(app, "ReindexDb...");
  ReindexEnd end = ReindexEnd::kFailed;
  {
    CInstallIndexRun run(app);
    end = run.Index(&prog);
    // The records go now: the compaction that follows needs every statement
    // of the run closed, and the run's walker holds some until it ends.
    Log(app, "DbUpdate_IndexInfo...");
    run.WriteRecords();
  }

  schemaSteps.PostInstall(&prog, true);

  Log(app, "DbUpdate_FtsWordUsage...");
  RebuildWordUsage(db);

  prog.Stop(esSucceeded, "Completed", false);
  // A canceled or failed index still gets the post-install step and the word-usage rebuild, but
  // the result is false.
  return end == ReindexEnd::kCompleted;
}

void CheckEmptyServerDatabase(AppServices& app, CInstallSteps& steps, bool* endProcess) {
  *endProcess = false;
  MAdoDb& db = *app.db;
  // Only a server database is looked at.
  if (!db.Dialect().IsServer()) return;
  std::string value;
  db.QueryOneString("select Value from SysSetting where SettingID = 14", value, Report::kSilent);
  // atoi yields 0 for an empty or non-numeric value, so a missing setting counts as empty: "" or
  // "0" leads to the question, while "1" returns here.
  if (std::atoi(value.c_str()) > 0) return;

  std::string name;
  db.QueryOneString("select current_database()", name, Report::kSilent);
  // An install and a full index are never started unasked: without a
  // terminal the answer is No, and nothing is recorded, so the question
  // comes again on the next start that can ask it.
  const bool canAsk = platform::CanAsk();
  // The box is shown before canAsk is used; without a terminal its answer is ignored.
  const int answer = platform::ShowMessageBox(
      StrFormat("%s %s Initialize MSSQL Database (%s)?", kAppName, TwoPartVersion().c_str(), name.c_str()), "",
      "You have connected to an empty Database (" + name +
          ") \r\nInitialize and Index this Database now?\r\n\r\nNote: Select [No] to not be prompted again for this "
          "database",
      platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_LONGWORK);
  if (!canAsk) {
    const std::string hint = StrFormat(
        "The empty database %s was not initialised: there was no terminal to ask on. To initialise and index it, "
        "run \"%s /Install\" (or start %s on a terminal and answer Yes).",
        name.c_str(), kExeName, kExeName);
    if (app.log) app.log->AlwaysLog("CheckEmptyServerDatabase() " + hint);
    std::fprintf(stderr, "%s: %s\n", kExeName, DisplayText(hint).c_str());
    return;
  }
  if (answer != platform::IDYES) {
    // No runs the post-install step without a progress window and without compacting first.
    CInstallSchema(app).PostInstall(nullptr, false);
    return;
  }

  *endProcess = true;
  if (app.locks && !app.locks->CreateInstall()) {
    platform::ShowMessageBox(kAppName, "",
                             StrFormat("%s %s Error: Install CreateLock encountered.  Please report this error",
                                       kAppName, TwoPartVersion().c_str()),
                             platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  // The install's result is not checked: the lock is released, and auto-indexing, the autostart
  // entry and the restart follow either way.
  RunInstall(app, steps, true);
  if (app.locks) app.locks->ReleaseInstall();
  RunStep(app, steps.switchAutoIndexOn, "switching auto-indexing on");
  RunStep(app, steps.updateAutoStart, "the autostart entry");
  RunStep(app, steps.startSuccessor, "starting the program again");
}
