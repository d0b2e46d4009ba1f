// What a reindex leaves behind: the IndexInfo counts and dates, the
// IndexHistory row and the closing log lines.
#pragma once

#include <ctime>
#include <string>

class CLogMgr;
class MAdoDb;
class MFileFind;

struct CReindexRecord {
  std::time_t startTime = 0;  // when the run began (local time in the row)
  int elapsedMs = 0;
  std::string folder;         // "" for all index paths
  std::string status;         // "Indexing Successfully Completed", ...
  bool fast = false;
  int indexedCount = 0;       // files in the index now
  std::string failure;        // the database failure that ended the run, "" when none
};

// IndexInfo (the count, CreatedDate when it was empty, LastIndexChange when
// anything was added, deleted or changed), the indexer's durations, the
// IndexHistory row and the summary line.
void WriteReindexRecords(MAdoDb& db, CLogMgr* log, MFileFind& finder, const CReindexRecord& record);
