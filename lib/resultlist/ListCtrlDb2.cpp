// Loading search results into the list: the row limit, the row filters, the
// direct loader and the cached loader. The cache fill lives in
// ListCtrlDb2Cache.cpp and the relevance in ListCtrlDb2Score.cpp.
#include "resultlist/ListCtrlDb2.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "db/AdoDb.h"
#include "platform/Messages.h"
#include "resultlist/LoadState.h"
#include "util/FileTimeConvert.h"
#include "util/FormatNumeric.h"
#include "util/Format.h"

MListCtrlDb2::MListCtrlDb2() {
  InsertColumn(kColName, "Name");
  InsertColumn(kColRelevance, "Relevance");
  InsertColumn(kColLocation, "Location");
  InsertColumn(kColSize, "Size");
  InsertColumn(kColModified, "Modified");
}

// Sizes above 999 get thousands separators from Format_i, so 1234 gives "1,234 KB" and 999 gives
// "999 KB"; a negative size passes through to_string unchanged.
std::string MListCtrlDb2::FormatSizeKB(int64_t sizeKB) {
  std::string digits = sizeKB > 999 ? CFormatNumeric::Format_i(sizeKB) : std::to_string(sizeKB);
  return digits + " KB";
}

// The last period decides, so "a.tar.gz" gives ".gz", "README" gives "" and ".profile" is all
// extension.
std::string MListCtrlDb2::ExtensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// An empty removed-row map or an empty filter string becomes null, so the loaders skip those
// checks. Without a caller's path cache the folders go to ownPaths in this LoadState, and so last
// only for this load.
void MListCtrlDb2::LoadState::TakeArguments(const LookwiseLoadRequest& request) {
  distinct = request.distinct;
  extCounts = request.extCounts;
  removedRows = request.removedRows && !request.removedRows->IsEmpty() ? request.removedRows : nullptr;
  extFilter = request.extFilter && !request.extFilter->empty() ? request.extFilter : nullptr;
  scores = request.scores;
  pathCache = request.pathCache ? request.pathCache : &ownPaths;
  db = request.db;
  hasTerms = request.hasTerms;
}

bool MListCtrlDb2::LoadAdoRecord_LookwiseResults(const LookwiseLoadRequest& request) {
  LoadState st;
  st.TakeArguments(request);
  st.prefetchPaths = !request.pathsPreloaded;
  st.sql = request.sql;
  st.diag = request.diag;
  st.diagOn = request.diagOn;
  if (request.allEqual) *request.allEqual = false;

  SetRedraw(false);
  MAdoRec& rs = *request.rs;
  // Both loaders fill the model, not the list. ShowResults then rebuilds the items from the model
  // even when the load failed, so the rows read before the failure are shown.
  bool ok = request.cached ? _Load_Lookwise(rs, st) : _Load_Lookwise_NoCache(rs, st);
  ShowResults();
  rowsLoaded_ = st.inserted;
  if (request.allEqual) *request.allEqual = st.allEqual;
  if (request.filtered) *request.filtered = st.filtered;
  if (request.completeLoad) CompleteLoad();
  return ok;
}

// Each item's data carries the relevance and size keys and the recordset position, so sorting and
// reuse need no read of the model.
void MListCtrlDb2::ShowResults() {
  DeleteAllItems();
  MarkUnsorted();
  SetItemCountEx(results_->Count());
  for (const SearchResultRow& r : results_->Rows()) {
    MListItemData data;
    data.FileID = r.FileID;
    data.ExternalID = r.ExternalID;
    data.RelevanceKey = r.RelevanceKey;
    data.SizeKey = r.SizeKB;
    data.Ordinal = r.Ordinal;
    AppendItem({r.Name, r.Relevance, r.Folder, r.SizeText, r.Modified}, data);
  }
}

// Clears the list and the model before the closed-recordset check, so a closed recordset leaves an
// empty list.
bool MListCtrlDb2::_Preload(MAdoRec& rs, LoadState& st) {
  DeleteAllItems();
  results_->Clear();
  MarkUnsorted();
  rowsLoaded_ = 0;
  if (!rs.IsOpen()) return false;
  if (rowLimit_ == -1 || rowLimit_ == -2) {
    // Every row of this recordset; the limit itself stays "all rows".
    st.limit = std::max(rs.GetRowCt(), 0);
  } else {
    // The upper bound is at least minRows_, which keeps std::clamp's low <= high rule. With 500
    // and 20000, a limit of 100 becomes 500. With a max below the min, every limit becomes the
    // min.
    rowLimit_ = std::clamp(rowLimit_, minRows_, std::max(minRows_, maxRows_));
    st.limit = rowLimit_;
  }
  results_->Reserve(st.limit);
  // The loaders start from the first row, whatever row the recordset was on.
  rs.GoFirst();
  if (st.reuse) {
    // Maps each recordset position of the last computing load to its place in the stored score
    // array. A reload with other filters, whose rows shift in the list, still finds each row's own
    // value.
    for (size_t i = 0; i < scoreOrdinals_.size(); ++i) st.scoreIndex.SetAt(scoreOrdinals_[i], static_cast<int>(i));
  }
  return true;
}

// A first sighting files -1 and InsertRow replaces it with the list index. A row dropped by a
// later filter keeps -1, so its repeats are skipped but change no score.
bool MListCtrlDb2::_DeDup(LoadState& st, int fileId, double score) {
  if (!st.distinct) return false;
  // A file that matched several ids of a wildcard is listed once. Which of
  // its rows comes first is the engine's affair, so the row keeps the best
  // score of them all, whatever their order.
  int index = -1;
  if (!st.seen.Lookup(fileId, index)) {
    st.seen.SetAt(fileId, -1);  // the row's list index once it is inserted
    return false;
  }
  // For example, the same file with scores 3 then 5 and 10 counted words: the first row gets
  // density 30, and the second raises it to 50 and maxDensity with it.
  if (index >= 0 && st.hasTerms && st.scores && static_cast<size_t>(index) < st.rowScores.size() &&
      score > st.rowScores[static_cast<size_t>(index)]) {
    st.rowScores[static_cast<size_t>(index)] = score;
    const int sumCt = st.rowSumCts[static_cast<size_t>(index)];
    const double density = score / static_cast<double>(sumCt > 0 ? sumCt : 1) * 100.0;
    (*st.scores)[static_cast<size_t>(index)] = density;
    st.maxDensity = std::max(st.maxDensity, density);
  }
  return true;
}

// Runs after removed rows and duplicates are left out but before the folder check. A row dropped
// later for its folder is still counted.
bool MListCtrlDb2::_FilterExt(LoadState& st, const std::string& name) {
  if (!st.extFilter && !st.extCounts) return true;
  std::string ext = ExtensionOf(name);
  // Names without an extension always pass. The comparison ignores case, so ".PDF" passes the
  // filter ".pdf".
  if (!ext.empty() && st.extFilter && strcasecmp(ext.c_str(), st.extFilter->c_str()) != 0) return false;
  if (st.extCounts) {
    // Counts are keyed in lower case, so ".PDF" and ".pdf" add to one entry. Names without an
    // extension count under "".
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++(*st.extCounts)[ext];
  }
  return true;
}

bool MListCtrlDb2::_FilterPath(LoadState& st, int pathId, const std::string*& path) {
  // Rows of one folder often come together, and this skips the map lookup for them.
  if (st.lastPath && pathId == st.lastPathId) {
    path = st.lastPath;
    return true;
  }
  const std::string* found = st.pathCache->Find(pathId);
  if (!found) {
    // With no database, a folder missing from the cache drops the row.
    if (!st.db) return false;
    std::string text;
    st.db->Prep_Set(pathId);
    if (!st.db->Prep_Query("SELECT Path FROM Path WHERE PathID=?", st.pathRs, Report::kSilent) || st.pathRs.IsEOF() ||
        !st.pathRs.Get_s(text, 0)) {
      // A failed read is not cached, so the next row with the same PathID queries again. The
      // recordset is closed on both paths because it is reused for each query.
      st.pathRs.Close();
      return false;
    }
    st.pathRs.Close();
    (*st.pathCache)[pathId] = text;
    found = st.pathCache->Find(pathId);
  }
  st.lastPathId = pathId;
  st.lastPath = found;
  path = found;
  return true;
}

void MListCtrlDb2::PrefetchPaths(LoadState& st, std::vector<int> pathIds) {
  if (!st.db) return;
  // The vector is taken by value so it can be sorted, deduplicated and trimmed to the ids not yet
  // cached in place.
  std::sort(pathIds.begin(), pathIds.end());
  pathIds.erase(std::unique(pathIds.begin(), pathIds.end()), pathIds.end());
  pathIds.erase(std::remove_if(pathIds.begin(), pathIds.end(),
                               [&](int id) { return st.pathCache->Find(id) != nullptr; }),
                pathIds.end());
  // A single folder is read by the prepared statement of _FilterPath.
  if (pathIds.size() < 2) return;
  // Batches of kMaxInListIds: 1234 ids take three statements, of 500, 500 and 234 ids.
  for (size_t from = 0; from < pathIds.size(); from += kMaxInListIds) {
    const size_t to = std::min(pathIds.size(), from + kMaxInListIds);
    const std::vector<int> batch(pathIds.begin() + static_cast<std::ptrdiff_t>(from),
                                 pathIds.begin() + static_cast<std::ptrdiff_t>(to));
    std::string in;
    CSqlHelper::GenInClause(batch, in);
    // A failed read leaves the folders to _FilterPath, one at a time.
    st.db->m_arReader.ForEachRow(
        "SELECT PathID,Path FROM Path WHERE PathID IN (" + in + ")",
        [&](MAdoRec& rs) {
          (*st.pathCache)[rs.Get_i(0)] = rs.Get_s(1);
          return true;
        },
        Report::kSilent);
  }
}

void MListCtrlDb2::PrefetchRowPaths(LoadState& st, MAdoRec& rs, int curRow, int pathCol) {
  if (!st.prefetchPaths) return;
  std::vector<int> ids;
  // Walks from curRow to the end, so the ids cover every row the loop can still reach, including
  // rows that filters will drop.
  for (bool more = rs.GoTo(curRow); more; more = rs.GoNext()) ids.push_back(rs.Get_i(pathCol));
  // The loop resumes at curRow, so the recordset is first rewound and then moved back there.
  rs.GoFirst();
  rs.GoTo(curRow);
  PrefetchPaths(st, std::move(ids));
}

void MListCtrlDb2::PrefetchCachedPaths(LoadState& st, MAdoRec& rs, int curRow) {
  if (!st.prefetchPaths) return;
  std::vector<int> ids;
  for (bool more = rs.GoTo(curRow); more; more = rs.GoNext())
    if (const CCacheFile* rec = cache_.Lookup(rs.Get_i(0))) ids.push_back(rec->PathID);
  rs.GoFirst();
  rs.GoTo(curRow);
  PrefetchPaths(st, std::move(ids));
}

// Relevance input of one row: the density with word terms, or the stored
// value when the same result is shown again.
void MListCtrlDb2::RowRelevance(LoadState& st, int ordinal, double score, int sumCt, std::string& text, int& key) {
  text.clear();
  key = 0;
  // This is called just before InsertRow, so the inserted count is the index the row will get.
  const int index = st.inserted;  // the row's list index
  if (st.hasTerms) {
    // A file without counted words still matched; count it as one word so
    // that its density is a number.
    double density = score / static_cast<double>(sumCt > 0 ? sumCt : 1) * 100.0;
    if (st.scores) {
      // The array only grows here; DoFinish trims it to the rows inserted.
      if (st.scores->size() <= static_cast<size_t>(index)) st.scores->resize(static_cast<size_t>(index) + 1);
      (*st.scores)[static_cast<size_t>(index)] = density;
    }
    st.maxDensity = std::max(st.maxDensity, density);
    st.haveDensities = true;
    // The raw score and word count are kept per row so _DeDup can recompute the density when a
    // repeat scores higher.
    st.rowScores.resize(static_cast<size_t>(index) + 1);
    st.rowSumCts.resize(static_cast<size_t>(index) + 1);
    st.rowScores[static_cast<size_t>(index)] = score;
    st.rowSumCts[static_cast<size_t>(index)] = sumCt;
  } else if (st.reuse && st.scores && !st.scores->empty()) {
    int stored = -1;
    if (st.scoreIndex.Lookup(ordinal, stored) && stored >= 0 && static_cast<size_t>(stored) < st.scores->size()) {
      double value = (*st.scores)[static_cast<size_t>(stored)];
      text = StrFormat("%0.2f", value);
      key = RelevanceSortKey(value);
    }
  }
}

bool MListCtrlDb2::InsertRow(LoadState& st, const std::string& name, const std::string& path,
                              const std::string& sizeText, const std::string& modified, int fileId,
                              int externalId, int sizeKB, int ordinal) {
  SearchResultRow row;
  row.FileID = fileId;
  row.ExternalID = externalId;
  row.Ordinal = ordinal;
  row.Name = name;
  row.Folder = path;
  row.Relevance = st.rowText;
  row.RelevanceKey = st.rowKey;
  row.SizeKB = sizeKB;
  row.SizeText = sizeText;
  row.Modified = modified;
  results_->Append(std::move(row));
  // ordinals and recencies run in parallel with the model's rows. DoFinish and normalization rely
  // on one entry per inserted row.
  st.ordinals.push_back(ordinal);
  st.recencies.push_back(st.rowRecency);
  // Replaces _DeDup's -1 with the list index, so later repeats of this file can raise its score.
  if (st.distinct) st.seen.SetAt(fileId, st.inserted);
  ++st.inserted;
  return true;
}

bool MListCtrlDb2::_Load_Lookwise_NoCache(MAdoRec& rs, LoadState& st) {
  st.reuse = reuseScores_;
  if (!_Preload(rs, st)) return false;
  // With nine or more columns, column 7 is the word count and column 8 the score. Fewer columns
  // give score 0 and word count 0.
  const bool wordCols = rs.GetColCt() >= 9;
  PrefetchRowPaths(st, rs, rs.GetCurRow(), 3);
  int read = 0;
  bool ok = true;
  // read counts every row examined, including removed and filtered ones. Duplicates are given back
  // at the decrement below.
  for (; !rs.IsEOF() && read < st.limit; rs.GoNext()) {
    const int ordinal = rs.GetCurRow();
    ++read;
    const int fileId = rs.Get_i(0);
    const double score = wordCols ? rs.Get_d(8) : 0.0;
    if (st.removedRows && st.removedRows->Contains(ordinal)) {
      st.filtered = true;
      continue;
    }
    if (_DeDup(st, fileId, score)) {
      --read;  // the row limit counts files, not the repeats of one
      continue;
    }
    // Recency is ModGen + 1, the same value the cache records hold, so both loaders feed
    // normalization alike.
    st.rowRecency = rs.Get_i(1) + 1;
    st.maxRecency = std::max(st.maxRecency, st.rowRecency);
    std::string name = rs.Get_s(2);
    if (!_FilterExt(st, name)) {
      st.filtered = true;
      continue;
    }
    const std::string* path = nullptr;
    if (!_FilterPath(st, rs.Get_i(3), path)) {
      st.filtered = true;
      continue;
    }
    const int sizeKB = rs.Get_i(4);
    std::string modified;
    rs.ConvertTo_s(5, modified);
    modified = CFileTimeConvert::ToDisplayText(modified);
    const int externalId = rs.Get_i(6);
    const int sumCt = wordCols ? rs.Get_i(7) : 0;
    RowRelevance(st, ordinal, score, sumCt, st.rowText, st.rowKey);
    if (!InsertRow(st, name, *path, FormatSizeKB(sizeKB), modified, fileId, externalId, sizeKB, ordinal)) {
      ok = false;
      break;
    }
    if (st.inserted > st.limit) break;
  }
  DoFinish(st);
  return ok;
}

bool MListCtrlDb2::_Load_Lookwise(MAdoRec& rs, LoadState& st) {
  st.reuse = reuseScores_;
  if (!_Preload(rs, st)) return false;
  int read = 0;
  bool ok = true;
  bool filledForRest = false;
  for (; !rs.IsEOF() && read < st.limit; rs.GoNext()) {
    const int ordinal = rs.GetCurRow();
    ++read;
    const int fileId = rs.Get_i(0);
    // The cached statement gives only FileID in column 0 and the score in column 1; every other
    // value comes from the cache record.
    const double score = rs.Get_d(1);
    if (st.removedRows && st.removedRows->Contains(ordinal)) {
      st.filtered = true;
      continue;
    }
    if (_DeDup(st, fileId, score)) {
      --read;  // the row limit counts files, not the repeats of one
      continue;
    }
    const CCacheFile* rec = cache_.Lookup(fileId);
    if (!rec) {
      // The first miss fills the cache for every row still to come; a miss
      // after that (a row the fill did not bring) is fetched alone.
      std::vector<int> one;
      // The first miss passes an empty list and so fills the cache for the rows from this one on.
      // Later misses pass just their own FileID.
      if (filledForRest) one.push_back(fileId);
      filledForRest = true;
      // A failed fill ends the load; the rows read so far stay in the model.
      if (!_FillCache(rs, *st.sql, ordinal, st.db, st.diag, st.diagOn, one)) {
        ok = false;
        break;
      }
      // Folders are read ahead only after the bulk fill, when most remaining rows have records.
      if (one.empty()) PrefetchCachedPaths(st, rs, ordinal);
      rec = cache_.Lookup(fileId);
      // A file that is still not cached is skipped without setting filtered, so the relevance is
      // still computed.
      if (!rec) continue;
    }
    st.rowRecency = rec->Recency;
    st.maxRecency = std::max(st.maxRecency, st.rowRecency);
    if (!_FilterExt(st, rec->Name)) {
      st.filtered = true;
      continue;
    }
    const std::string* path = nullptr;
    if (!_FilterPath(st, rec->PathID, path)) {
      st.filtered = true;
      continue;
    }
    RowRelevance(st, ordinal, score, rec->IdxWords_SumCt, st.rowText, st.rowKey);
    if (!InsertRow(st, rec->Name, *path, rec->SizeText, rec->Modified, fileId, rec->ExternalID, rec->SizeKB,
                    ordinal)) {
      ok = false;
      break;
    }
    if (st.inserted > st.limit) break;
  }
  DoFinish(st);
  return ok;
}

void MListCtrlDb2::DoFinish(LoadState& st) {
  // Returning early keeps scoreOrdinals_ and the stored scores, so a further reload with reuse
  // still maps ordinals to the same values.
  if (st.reuse) return;  // the stored values stay as they were shown
  scoreOrdinals_ = st.ordinals;
  // One density per row, whatever the array held before.
  if (st.hasTerms && st.scores) st.scores->resize(static_cast<size_t>(st.inserted));
  // A filtered load skips normalization, and its relevance stays as RowRelevance left it.
  // Recencies hold one value per inserted row, so they are empty only when nothing was inserted.
  if (st.filtered || (!st.haveDensities && st.recencies.empty())) return;
  CDoubleArray none;
  CDoubleArray* densities = st.scores ? st.scores : &none;
  // Without word terms the array is emptied. An empty array is not one value per row, so
  // normalization does not count densities.
  if (!st.hasTerms) densities->clear();
  st.allEqual = _Lookwise_NormalizeScore(st.maxDensity, st.maxRecency, densities, st.recencies);
}

// --- Loading any recordset ---------------------------------------------------

bool MListCtrlDb2::LoadQuery(MAdoDb* db, const std::string& sql, int sortCol, bool ascending) {
  if (!db) return false;
  MAdoRec rs;
  if (!db->Query(sql, rs)) return false;
  return LoadAdoRecord2(rs, sortCol, ascending);
}

bool MListCtrlDb2::LoadAdoRecord2(MAdoRec& rs, int sortCol, bool ascending) {
  DeleteAllItems();
  if (!rs.IsOpen()) return false;
  SetRedraw(false);
  const int cols = rs.GetColCt();
  const int first = itemDataCol0_ ? 1 : 0;
  // Columns are added only past those the list has, and existing columns keep their headers. With
  // item data, recordset column c is shown at c - 1.
  for (int c = first; c < cols; ++c) {
    if (c - first >= GetColumnCount()) InsertColumn(c - first, rs.GetColName(c));
  }
  for (; !rs.IsEOF(); rs.GoNext()) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(cols));
    for (int c = first; c < cols; ++c) {
      std::string v;
      rs.ConvertTo_s(c, v, nullAsNull_);
      texts.push_back(std::move(v));
    }
    MListItemData data;
    if (itemDataCol0_) data.FileID = rs.Get_i(0, -1);
    // The recordset position is kept as the ordinal, as for search rows.
    data.Ordinal = rs.GetCurRow();
    AppendItem(std::move(texts), data);
  }
  rowsLoaded_ = GetItemCount();
  if (sortCol == kUnsorted) MarkUnsorted();
  else if (sortCol >= 0) SortColumn(sortCol, ascending);
  else ReSort();
  CompleteLoad();
  return true;
}

bool MListCtrlDb2::Safe_LoadScreen(int value) {
  if (!mainWindow_) return false;
  mainWindow_->Post(kMsgLoadScreen, value, 1);
  return true;
}
