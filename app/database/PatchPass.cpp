// The first patch pass: its order, its log lines and the layout changes its
// steps share.
#include "database/PatchPass.h"

#include <chrono>

#include "database/ExtensionOps.h"
#include "database/InstallCatalog.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/Schema.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"

namespace ic = installcatalog;

namespace {

// A step with more rows than this to convert shows its progress.
constexpr int kRowsForProgress = 100;

}  // namespace

// db_ binds to *ctx.db, so the context must carry a database that outlives the pass; the extension
// operations use that database and the same log.
CPatchPass::CPatchPass(const AppServices& ctx, bool showProgress)
    : ctx_(ctx), db_(*ctx.db), showProgress_(showProgress), ext_(std::make_unique<CExtensionOps>(*ctx.db, ctx.log)) {}

CPatchPass::~CPatchPass() = default;

// Every version up to 15 starts at 14, so 0 and 15 alike run steps 14 to 16; from 16 on it is the
// next step (20 gives 21), and 32 gives 33, past the loop's end.
int CPatchPass::FirstStep(int version) { return version <= 15 ? 14 : version + 1; }

void CPatchPass::Log(const std::string& text) {
  if (ctx_.log) ctx_.log->AlwaysLog(text);
}

void CPatchPass::Exec(const std::string& sql) { db_.Exec_NoRowCt(sql, Report::kLog); }

void CPatchPass::Run(int version) {
  const auto start = std::chrono::steady_clock::now();
  Log("Patch_1 Start");
  for (int step = FirstStep(version); step <= schema::kDbVersion; ++step) {
    Log(StrFormat("  *** Applying Patch 1.%d ***", step));
    Apply(step);
    // Exec ignores the statement's result, so DbVersion is stored after each step even when some
    // of its statements failed; only a pass stopped inside a step reruns it.
    Exec(StrFormat("UPDATE IndexInfo SET DbVersion=%d", step));
  }
  // The server's file-row insert follows the columns the steps changed.
  if (db_.Dialect().HasServerFunctions()) Exec(schemascript::InsertUriFunction());
  // The window exists only when some step reported more than kRowsForProgress rows; it is stopped
  // here and released after the duration line.
  if (progress_) progress_->Stop(esSucceeded, "Completed", false);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Log(StrFormat("Patch_1 Complete (Dur=%s seconds)", CFormatNumeric::Format_d(seconds, 3).c_str()));
  progress_.reset();
}

void CPatchPass::Apply(int step) {
  switch (step) {
    case 14: Step14(); break;
    case 15: Step15(); break;
    case 16: Step16(); break;
    case 17: Step17(); break;
    case 18: Step18(); break;
    case 19: Step19(); break;
    case 20: Step20(); break;
    case 21: Step21(); break;
    case 22: Step22(); break;
    case 23: break;  // the version alone
    case 24: Step24(); break;
    case 25: Step25(); break;
    case 26: Step26(); break;
    case 27: Step27(); break;
    case 28: Step28(); break;
    case 29: Step29(); break;
    case 30: Step30(); break;
    case 31: Step31(); break;
    case 32: Step32(); break;
    default: break;
  }
}

CDlgProgress* CPatchPass::Progress(int rows) {
  // Null when progress is off or the step has at most 100 rows (101 gets a window); the window is
  // made once and reused by the later steps.
  if (!showProgress_ || rows <= kRowsForProgress) return nullptr;
  if (!progress_) {
    progress_ = std::make_unique<CDlgProgress>();
    progress_->Init({.showCancel = false});
    progress_->Display(pmTitle, InstallTitle("Patching..."));
  }
  return progress_.get();
}

void CPatchPass::ShowRows(int done, int total, const char* what) {
  CDlgProgress* prog = Progress(total);
  if (!prog) return;
  // done * 100 is computed in 64 bits so large row counts cannot overflow an int: 1,500 of 3,000
  // shows 50 percent.
  prog->PercentComplete(total > 0 ? static_cast<int>(static_cast<int64_t>(done) * 100 / total) : 100);
  prog->Display(StrFormat("%s: %s of %s", what, CFormatNumeric::Format_i(done).c_str(),
                          CFormatNumeric::Format_i(total).c_str()));
}

void CPatchPass::AddColumn(const std::string& table, const std::string& column, const std::string& definition) {
  // Skipped when the column exists, so a step rerun after an interrupted pass adds nothing twice.
  if (ic::ColumnExists(db_, table, column)) return;
  Exec("ALTER TABLE " + table + " ADD " + column + " " + definition);
}

void CPatchPass::DropColumn(const std::string& table, const std::string& column) {
  if (!ic::ColumnExists(db_, table, column)) return;
  // Unlike Exec, a failed drop also logs the line "Fail".
  if (!db_.Exec_NoRowCt("ALTER TABLE " + table + " DROP COLUMN " + column, Report::kLog)) Log("Fail");
}

bool ReadDbVersion(MAdoDb& db, int* version, bool report) {
  MAdoRec set;
  // An empty IndexInfo fails just as a failed query does, and only DbVersion, the first column, is
  // read.
  if (!db.QueryOneRow(kDbVersionSql, set, report ? Report::kShow : Report::kSilent) || set.IsEOF()) return false;
  *version = set.Get_i(0);
  return true;
}

bool PatchDatabaseIfOld(const AppServices& ctx, bool showProgress) {
  MAdoDb& db = *ctx.db;
  int version = 0;
  if (!ReadDbVersion(db, &version, true)) return false;
  if (version >= schema::kDbVersion) return true;
  std::vector<std::string> partitions;
  db.GetFtsWordCount_TableNames(partitions);
  const bool singleTable = partitions.empty();
  CInstallSchema schemaSteps(ctx);
  if (singleTable) {
    if (ctx.log) ctx.log->AlwaysLog("Patch_1: the database keeps its word counts in one table; PreInstall first");
    schemaSteps.PreInstall();
  }
  CPatchPass(ctx, showProgress).Run(version);
  // The post-install step runs only when the pre-install step did, after the whole pass, without a
  // progress window or compaction.
  if (singleTable) schemaSteps.PostInstall(nullptr, false);
  return true;
}
