// Folders that were not met again: every Path row below the walked root is
// marked unvisited before the walk, the walk unmarks each folder whose rows
// it loads, and what is still marked afterwards is deleted, deepest first.
#include "finder/FileFind.h"

#include <algorithm>

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "progress/DlgProgress.h"
#include "util/FileHelper.h"
#include "util/Format.h"

namespace {

// A deletion pass slower than this is logged.
constexpr double kSlowDeleteSeconds = 5.0;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Prefixes compare byte for byte: folders whose names differ only in case
// are different folders, and the walk of one never visits the other.
bool MFileFind::DeleteIndex_ByPath_OptPre(const std::string& root) {
  if (!LoadPathMap()) return false;
  std::string prefix = root;
  CFileHelper::EnsureTrailingBackSlash(prefix);
  // Only the ids are marked: the paths stay in the path map alone, so that
  // a large index does not hold every folder name twice.
  unvisited_.RemoveAll();
  if (static_cast<uint32_t>(pathMap_.GetCount()) > unvisited_.GetHashTableSize())
    unvisited_.InitHashTable(pathMap_.GetCount() * 2 + 1, false);
  for (auto [path, pathId] : pathMap_)
    if (prefix.empty() || StartsWith(path, prefix)) unvisited_.SetAt(pathId, 1);
  return true;
}

bool MFileFind::KeptByOffline(const std::string& path, const CMapStrToInt& offline) const {
  for (auto [folder, flag] : offline)
    if (StartsWith(path, folder)) return true;
  return false;
}

bool MFileFind::DeleteIndex_ByPath_OptPost(const CMapStrToInt& offline) {
  const Clock::time_point start = Clock::now();
  const int before = results_.deleted;
  std::vector<std::pair<int, std::string>> rows;
  if (!unvisited_.IsEmpty()) {
    for (auto [path, pathId] : pathMap_)
      if (unvisited_.Contains(pathId) && !KeptByOffline(path, offline)) rows.emplace_back(pathId, path);
  }
  unvisited_.RemoveAll();
  bool ok = _DeleteIndex_ByPath("", start, rows, true);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (seconds > kSlowDeleteSeconds)
    _AlwaysLog(StrFormat("MFileFind::DeleteIndex_ByPath_OptPost Dur=%0.3f seconds, DeleteCt=%d", seconds,
                         results_.deleted - before));
  return ok;
}

bool MFileFind::DeleteIndex_ByPath(const std::string& root) {
  const Clock::time_point start = Clock::now();
  const int before = results_.deleted;
  if (!LoadPathMap()) return false;
  std::vector<std::pair<int, std::string>> rows;
  for (auto [path, pathId] : pathMap_) rows.emplace_back(pathId, path);
  bool ok = _DeleteIndex_ByPath(root, start, rows, false);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (seconds > kSlowDeleteSeconds)
    _AlwaysLog(StrFormat("MFileFind::DeleteIndex_ByPath Dur=%0.3f seconds, DeleteCt=%d, sRoot=[%s]", seconds,
                         results_.deleted - before, root.c_str()));
  return ok;
}

bool MFileFind::_DeleteIndex_ByPath(const std::string& root, Clock::time_point tick,
                                    const std::vector<std::pair<int, std::string>>& rows, bool force) {
  if (!db_ || !LoadPathMap()) return false;

  std::vector<std::pair<int, std::string>> selected;
  for (const auto& [pathId, path] : rows) {
    if (!root.empty() && !StartsWith(path, root)) continue;
    if (!force && CFileHelper::DoesFolderExist(path) && pathMgr_ && pathMgr_->DetermineOp(path) == pmIndex &&
        !pathMgr_->DetermineOp_IsOmitFolder_OrWithin(path, nullptr))
      continue;  // still there and still indexed
    const Clock::time_point now = Clock::now();
    if (prog_ && now - tick >= std::chrono::milliseconds(kTickMs)) {
      tick = now;
      if (!prog_->Display(pmMainLine, path)) return false;
    }
    selected.emplace_back(pathId, path);
  }
  // Deepest first, so that no folder outlives one below it if the pass stops.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });

  for (const auto& [pathId, path] : selected) {
    const std::string line = "Updating Index for Path: " + path;
    if (prog_) {
      prog_->PercentComplete(0, 0, true);
      if (!prog_->Display(pmMainLine, line)) return false;
    }
    FclLog(line);
    const bool ownTrans = db_->BeginTrans_Auto();
    if (db_->Dialect().DeletesWordCountsWithFile()) DeleteWordCounts_OfPath(pathId);
    db_->Prep_Reset();
    db_->Prep_Set(pathId);
    const int files = db_->Exec("DELETE FROM Uri WHERE PathID=?", Report::kShow);
    results_.deleted += files;
    if (log_ && log_->FclIsEnabled()) {
      FclLog(StrFormat("DeletePath.PathID=%d (%s), files affected: %d\r\n", pathId, path.c_str(), files));
      log_->Flush();
    }
    db_->Prep_Reset();
    db_->Prep_Set(pathId);
    if (db_->Exec_NoRowCt_MaxSpeed("DELETE FROM Path WHERE PathID=?", Report::kShow)) pathsChanged_ = true;
    if (ownTrans) db_->CommitTrans();
    pathMap_.RemoveKey(path);
    unvisited_.RemoveKey(pathId);
  }
  return true;
}

// The embedded engine has no cascade from Uri to the word counts: the counts
// of the folder's files go first, one statement per partition.
bool MFileFind::DeleteWordCounts_OfPath(int pathId) {
  if (partitions_.empty()) {
    partitions_ = indexer_.GetPartitionTables();
    if (partitions_.empty()) db_->GetFtsWordCount_TableNames(partitions_);
  }
  bool ok = true;
  for (const std::string& table : partitions_) {
    db_->Prep_Reset();
    db_->Prep_Set(pathId);
    ok &= db_->Exec_NoRowCt_MaxSpeed(
        "DELETE FROM " + table + " WHERE FileID IN (SELECT FileID FROM Uri WHERE PathID=?)", Report::kShow);
  }
  return ok;
}
