// The optimiser statistics and the statistics texts. On the embedded engine
// each index is a statistic: it is analysed again when the row count of its
// table moved away from the count its last analysis saw (or, when forced,
// whenever the table has rows). The server engine keeps its own statistics,
// which its background worker renews only a while after a change: a reindex
// renews them at once (RefreshStatisticsTexts), so that the searches right
// after it are planned on the new row counts.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "database/CompactDb.h"
#include "db/AdoDb.h"
#include "db/IndexHistory.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "log/LogMgr.h"
#include "platform/ComputerLite.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

struct Statistic {
  std::string table;
  std::string name;
};

// Every index of the program's tables.
std::vector<Statistic> ListStatistics(MAdoDb& db) {
  std::vector<Statistic> out;
  MAdoRec set;
  if (!db.Query("SELECT tbl_name,name FROM sqlite_master WHERE type='index' AND tbl_name NOT LIKE 'sqlite%' "
                "ORDER BY tbl_name,name",
                set, Report::kSilent))
    return out;
  for (; !set.IsEOF(); set.GoNext()) out.push_back({set.Get_s(0), set.Get_s(1)});
  return out;
}

// The row count each index had at its last analysis (the first number of
// its sqlite_stat1 entry); none before the first analysis.
std::map<std::string, int64_t> AnalysedRows(MAdoDb& db) {
  std::map<std::string, int64_t> out;
  int present = 0;
  if (!db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE name='sqlite_stat1'", present, Report::kSilent) || !present)
    return out;
  MAdoRec set;
  if (!db.Query("SELECT idx,stat FROM sqlite_stat1 WHERE idx IS NOT NULL", set, Report::kSilent)) return out;
  for (; !set.IsEOF(); set.GoNext()) out[set.Get_s(0)] = std::atoll(set.Get_s(1).c_str());
  return out;
}

}  // namespace

std::string CDbCompact::UpdateStatistics(CDlgProgress* prog, bool force, bool quiet) {
  MAdoDb* db = app_.db;
  if (!db || !db->Dialect().EmbeddedFile()) return "";
  const auto start = Clock::now();
  const std::time_t startTime = std::time(nullptr);

  const std::vector<Statistic> stats = ListStatistics(*db);
  const std::map<std::string, int64_t> analysed = AnalysedRows(*db);
  std::map<std::string, int64_t> tableRows;
  int updates = 0;
  for (const Statistic& s : stats) {
    if (!tableRows.count(s.table)) {
      int64_t rows = 0;
      db->QueryOneInt64("SELECT COUNT(*) FROM " + QuotedName(s.table), rows, Report::kSilent);
      tableRows[s.table] = rows;
    }
    const int64_t rows = tableRows[s.table];
    auto seen = analysed.find(s.name);
    const int64_t changed = seen == analysed.end() ? rows : std::llabs(rows - seen->second);
    if (changed <= 0 && !(force && rows > 0)) continue;

    DoLog("  Update stats: " + s.name);
    if (prog) prog->Display("Update stats: " + s.name);
    const std::string sql = "ANALYZE " + QuotedName(s.name);
    const auto t0 = Clock::now();
    db->Exec_NoRowCt(sql, Report::kLog);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    if (ms > 0 && app_.log && app_.log->AppLogIsEnabled()) app_.log->WriteAppLog(sql);
    ++updates;
  }

  const auto elapsed = Clock::now() - start;
  const double secs = std::chrono::duration<double>(elapsed).count();
  std::string summary =
      StrFormat("  Update stats complete (Dur=%s seconds, Update Ct=%d)", StrFormat("%0.3f", secs).c_str(), updates);
  if (updates > 0) {
    CIndexHistoryRow row;
    row.machineName = CComputerLite::Computer_Name();
    row.start = startTime;
    row.durationMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    row.result = "SQLCE UPDATE STATISTICS successful";
    row.diagText = summary;
    InsertIndexHistory(*db, row);
  }
  DoLog(summary);
  if (quiet && updates == 0) return "";
  return summary;
}

void CDbCompact::DoStage(CDlgProgress* prog, const char* caption, int percent, int bound) {
  DoLog(caption);
  if (!prog) return;
  prog->Display(caption);
  prog->PercentComplete(percent, bound);
}

// The total size of the indexed files in megabytes. The plain sum can
// overflow; dividing each size first loses a little but still fits.
int64_t CDbCompact::TotalSizeMb() {
  MAdoDb& db = *app_.db;
  int64_t mb = 0;
  if (db.QueryOneInt64("SELECT SUM(SizeKB)/1024 FROM Uri", mb, Report::kSilent)) return mb;
  if (db.QueryOneInt64("SELECT SUM(SizeKB/1024) FROM Uri", mb, Report::kSilent)) return mb;
  if (db.QueryOneInt64("SELECT SUM(SizeKB/(1024*1024)) FROM Uri", mb, Report::kSilent)) return mb * 1024;
  return 0;
}

void CDbCompact::RefreshStatisticsTexts(CDlgProgress* prog) {
  MAdoDb* db = app_.db;
  if (!db) return;

  DoStage(prog, "  Scanning Words...", 10, 20);
  int64_t words = 0;
  db->QueryOneInt64("SELECT SUM(IdxWords_SumCt) FROM Uri", words, Report::kSilent);
  CDbSysSettings::WriteText(*db, schema::kStatWordsIndexed, CFormatNumeric::Format_i(words));

  DoStage(prog, "  Scanning Key Words...", 30, 40);
  CDbSysSettings::WriteText(*db, schema::kStatFtsWordRows, db->QueryRowCt_s("ftsWord"));

  DoStage(prog, "  Scanning Extensions...", 40, 44);
  CDbSysSettings::WriteText(*db, schema::kStatExtensionRows, db->QueryRowCt_s("Extension"));
  CDbSysSettings::WriteText(*db, schema::kStatFtsExtRows, db->QueryRowCt_s("FtsExt"));
  CDbSysSettings::WriteText(*db, schema::kStatPathRows, db->QueryRowCt_s("Path"));

  DoStage(prog, "  Scanning Data...", 70, 80);
  const int64_t totalMb = TotalSizeMb();
  CDbSysSettings::WriteText(*db, schema::kStatTotalSize, CFormatNumeric::SmartSize(static_cast<double>(totalMb) * 1024));

  if (!db->Dialect().EmbeddedFile()) {
    DoStage(prog, "  Update stats...", 80, 90);
    std::string tables = "Uri,Path,FtsWord,FtsWordUsage,Extension";
    for (const char* p = schema::kPartitionChars; *p; ++p) tables += StrFormat(",ftsWordCount_%c", *p);
    db->Exec_NoRowCt("ANALYZE " + tables, Report::kLog);
  }

  std::string now;
  db->GetDbms_DateFunction(now);
  db->Exec_NoRowCt("UPDATE IndexInfo SET LastStatsCalculate=" + now, Report::kLog);
}
