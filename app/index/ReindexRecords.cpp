// The records of a reindex.
#include "index/ReindexRecords.h"

#include "db/AdoDb.h"
#include "db/IndexHistory.h"
#include "finder/FileFind.h"
#include "log/LogMgr.h"
#include "platform/ComputerLite.h"
#include "util/Format.h"

// Writes in a fixed order: the IndexInfo update, the durations log line, the IndexHistory row,
// then the summary log line. With a null `log`, only the two database writes happen.
void WriteReindexRecords(MAdoDb& db, CLogMgr* log, MFileFind& finder, const CReindexRecord& record) {
  const CFileFind_Results& r = finder.Results();
  std::string now;
  // `now` is the engine's date function as SQL text, spliced into the statement rather than bound,
  // so the database stamps its own time.
  db.GetDbms_DateFunction(now);

  std::string created;
  db.Prep_Reset();
  // CreatedDate is written only when this query fails or finds it empty, so the first run's date
  // is kept.
  const bool hasCreated = db.QueryOneString("SELECT CreatedDate FROM IndexInfo", created, Report::kSilent) && !created.empty();
  std::string sql = "UPDATE IndexInfo SET IndexedCountNow=?";
  if (!hasCreated) sql += ",CreatedDate=" + now;
  if (r.AnyChange()) sql += ",LastIndexChange=" + now;
  db.Prep_Reset();
  db.Prep_Set(record.indexedCount);
  db.Exec_NoRowCt(sql, Report::kShow);

  CFullTextIndexer& indexer = finder.Indexer();
  // The indexer's durations are milliseconds; times 0.001 gives seconds, e.g. 1500 becomes "1.50".
  const std::string durations = StrFormat(
      "Indexing Aspects Duration (in seconds): CacheWords %0.2f, FileLoad %0.2f, FileTokenize %0.2f, CleanWords "
      "%0.2f, WriteWords %0.2f",
      indexer.GetDurCacheWords() * 0.001, indexer.GetDurFileLoad() * 0.001, indexer.GetDurFileTokenize() * 0.001,
      indexer.GetDurCleanWords() * 0.001, indexer.GetDurWriteWords() * 0.001);
  if (log) log->AlwaysLog(durations);

  CIndexHistoryRow row;
  row.machineName = CComputerLite::Computer_Name();
  row.rootDirectory = record.folder;
  row.start = record.startTime;
  row.durationMs = record.elapsedMs;
  row.result = record.status;
  row.filenamesOnly = record.fast ? 1 : 0;
  row.added = r.added;
  row.deleted = r.deleted;
  row.modified = r.changed;
  // On failure, "Failed: " and the engine's words are cut to 300 characters in all.
  row.diagText = record.failure.empty() ? durations : ("Failed: " + record.failure).substr(0, 300);
  db.Prep_Reset();
  InsertIndexHistory(db, row);

  // Minutes come from milliseconds: 90000 ms shows as "1.50 Minutes".
  if (log)
    log->AlwaysLog(StrFormat("%s (%0.2f Minutes, %d Added, %d Changed, %d Deleted)",
                             record.failure.empty() ? "Indexing Complete" : "Indexing Failed",
                             record.elapsedMs / 60000.0, r.added, r.changed, r.deleted) +
                   (record.failure.empty() ? std::string() : ": " + record.failure));
}
