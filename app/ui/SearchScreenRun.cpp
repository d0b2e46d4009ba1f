// One search run of the screen, from the search text to the status line:
// compile, describe the filters, query, order, count the extensions.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "search/RankOrder.h"
#include "search/SearchStatus.h"
#include "ui/SearchScreen.h"
#include "util/Format.h"

namespace {

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

constexpr const char* kFileCountSql = "SELECT IndexedCountNow FROM IndexInfo";
constexpr const char* kChangeMarkSql = "SELECT LastIndexChange FROM IndexInfo";

}  // namespace

std::vector<std::string> CSearchScreen::FirstRunReads(MAdoDb& db) {
  std::vector<std::string> reads;
  if (!db.IsSqlCe()) reads.push_back(kChangeMarkSql);
  reads.insert(reads.end(), {CFullTextIndexer::FileTypesSql(), CSearchEngine::WordIdsSql(), kFileCountSql});
  return reads;
}

int CSearchScreen::CountFilesInIndex() {
  // The count kept with the index follows every reindex, also those of
  // other processes; a one-row read costs less than counting Uri.
  int count = 0;
  if (db_.QueryOneInt(kFileCountSql, count, Report::kSilent) && count > 0) return count;
  return db_.QueryRowCt("Uri");
}

// A cheap mark that moves whenever the index does. On SQLite the data
// version of this connection counts the commits of every other connection
// (the reindex of another process) and costs no read; the server's row of
// IndexInfo gets a new LastIndexChange from every reindex that changed
// something.
std::string CSearchScreen::IndexChangeMark() {
  std::string mark;
  if (db_.IsSqlCe()) {
    int64_t version = 0;
    if (db_.QueryOneInt64("PRAGMA data_version", version, Report::kSilent)) mark = std::to_string(version);
  } else {
    db_.QueryOneString(kChangeMarkSql, mark, Report::kSilent);
  }
  return mark;
}

void CSearchScreen::FollowIndexChanges() {
  const std::string mark = IndexChangeMark();
  if (indexMarkRead_ && mark != indexMark_) ClearCaches();
  indexMark_ = mark;
  indexMarkRead_ = true;
}

SearchRunResult CSearchScreen::Run(const std::string& text) {
  const Clock::time_point runStart = Clock::now();
  const bool diag = settings_.diag;
  SearchRunResult result;

  FollowIndexChanges();
  extCounts_.RemoveAll();
  list_.SetEmptyText(kEmptyListText);
  engine_.GetIndexer().BufferFileTypes(true);
  // Read before compiling, with the other reads of the index's state: the
  // plan of a new pattern is stored while compiling.
  filesInIndex_ = CountFilesInIndex();

  // The compile text: diagnostics first, then the terms.
  std::string compileText;
  if (diag)
    compileText = "*** Search Diagnostics ***,  Raw Order: " + text +
                  StrFormat(", PreCompile_Duration=%d, ", MsSince(runStart));
  compileText += " Text [";
  engine_.Compile(query_, text, diag, compileText);

  // The description lines of the filters.
  std::string lines;
  if (domainId_ >= 0) {
    lines += "Search " + domainName_ + "\r\n";
  } else if (!name_.empty()) {
    lines += "Search Filename [" + name_ + "]\r\n";
  }
  if (!folder_.empty()) lines += "Search Path [" + folder_ + "]\r\n";

  list_.DeleteAllItems();
  engine_.Results().Clear();
  // The statement and the list keep the setting's row limit, so that the
  // rows shown are the best after ranking and phrase checks; the rows the
  // user asked for (--max, /max) are cut from the ranked list afterwards.
  const int shown = maxRows_ > 0 ? maxRows_ : 0;
  const int rows = std::max(settings_.maxRows, shown);
  list_.Set_RowLimit(rows);
  list_.Setup_SetMinMax(std::min(kMinListRows, rows), std::max(rows, kMinListRows));

  SearchRequest req;
  req.removedRows = &removed_;
  req.extCounts = &extCounts_;
  req.scores = &scores_;
  req.rs = &rs_;
  req.sql = &sql_;
  req.log = &log_;
  req.diag = diag;
  req.domain = domainId_ > 0 ? &domainExts_ : nullptr;
  req.query = &query_;
  req.namePattern = domainId_ >= 0 ? std::string() : name_;
  req.pathFilter = folder_;
  req.filesInIndex = filesInIndex_;
  req.srchCache = settings_.srchCache;
  req.oneShot = settings_.oneShot;
  req.diagText = &compileText;
  req.maxRows = rows;
  // A reload for one extension shows rows of the whole list: every row is
  // verified then.
  req.keepRows = ext_.empty() ? shown : 0;
  if (diag) StrAppendFormat(compileText, ", PreQuery_Duration=%d", MsSince(runStart));
  const Clock::time_point queryStart = Clock::now();
  rs_.Close();
  const util::Status ran = engine_.RunQuery(req);
  result.status = ran.ok() ? kSearchCompleted : kSearchFailed;
  if (diag) StrAppendFormat(compileText, ", %s_Duration=%d", engine_.GetEngineModeName(), MsSince(queryStart));

  // The extension entries describe the whole result, also when one of
  // them is chosen.
  // A search that loaded only its best rows has them ranked already.
  const bool preRanked = req.rowsRanked >= 0;
  const int rowsFound = preRanked ? req.rowsRanked : list_.GetItemCount();
  if (result.Completed() && !ext_.empty() && rowsFound > 0) ReloadForExtension(compileText);

  const Clock::time_point loadStart = Clock::now();
  if (preRanked)
    ShowInResultOrder(list_, req.rankedByRelevance ? roByRelevance : roByLocation);
  else if (list_.GetItemCount() > 0)
    ApplyResultOrder(list_);
  const int ranked = preRanked ? req.rowsRanked : list_.GetItemCount();
  const bool cut = shown > 0 && ranked > shown;
  if (cut) KeepFirstRows(shown);

  SearchStatusInput status;
  status.status = result.status;
  status.rowsInList = list_.GetItemCount();
  status.rowLimit = cut ? shown : list_.Get_RowLimit();
  status.rowsLoaded = cut ? ranked : list_.Get_RowsLoaded();
  status.filesInIndex = engine_.GetFilesSearched();
  status.seconds = engine_.GetSeconds();
  status.filesPerSecond = engine_.GetFilesPerSec();
  result.statusLine = FormatSearchStatus(status);
  if (!ran.message().empty()) result.statusLine += " (" + ran.message() + ")";

  list_.CompleteLoad();
  if (diag) {
    StrAppendFormat(compileText, ", Load_Duration=%d", MsSince(loadStart));
    StrAppendFormat(compileText, ", PostLoad_Duration=%d", MsSince(loadStart));
  }

  const Clock::time_point extStart = Clock::now();
  result.extEntries = BuildExtFilterEntries(extCounts_, rowsFound);
  if (diag)
    StrAppendFormat(compileText, ", BuildExtFilter_Duration=%d (Durations in Milliseconds)", MsSince(extStart));

  result.description = lines + compileText;
  if (diag) BreakDiagnosticsLines(result.description);
  return result;
}

// Drops the ranked list's rows after the first `count`.
void CSearchScreen::KeepFirstRows(int count) {
  engine_.Results().KeepFirst(count);
  for (int row = list_.GetItemCount() - 1; row >= count; --row) list_.DeleteItem(row);
}

// The rows of the last query again, keeping only one extension, with the
// relevance they were given over all rows: what choosing an entry of the
// extension box does.
void CSearchScreen::ReloadForExtension(std::string& compileText) {
  list_.Set_ReuseScores(true);
  bool allEqual = false, filtered = false;
  const bool cached = engine_.GetEngineMode() == kSearchCache;
  if (!list_.LoadAdoRecord_LookwiseResults({.distinct = engine_.IsDistinct(),
                                            .removedRows = &removed_,
                                            .extFilter = &ext_,
                                            .scores = &scores_,
                                            .pathCache = &engine_.GetPathCache(),
                                            .db = &db_,
                                            .rs = &rs_,
                                            .sql = &sql_,
                                            .completeLoad = true,
                                            .cached = cached,
                                            .diag = &compileText,
                                            .diagOn = settings_.diag,
                                            .allEqual = &allEqual,
                                            .filtered = &filtered}))
    log_.AlwaysLog("CSearchScreen::ReloadForExtension() the rows could not be loaded again for " + ext_);
  list_.Set_ReuseScores(false);
}
