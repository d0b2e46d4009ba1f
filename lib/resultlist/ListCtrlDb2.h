// MListCtrlDb2: the result list of the search screen and the loader of
// search results. Its columns are "Name", "Relevance", "Location", "Size"
// and "Modified"; every row carries FileID, ExternalID and the sort keys of
// relevance and size as item data.
//
// Search rows are loaded into a CSearchResults (the search engine's, or the
// list's own), which keeps them; the list shows that model (ShowResults)
// and is never read back for what a row holds.
//
// A search statement is loaded by LoadAdoRecord_LookwiseResults, either
// directly (every column comes from the statement) or through the row cache
// (the statement gives FileID and score; the Uri columns come from the
// cache, which is filled in bulk from Uri when rows are missing). Both
// loaders skip rows removed by phrase verification, duplicates of DISTINCT
// statements, rows of other extensions and rows whose folder cannot be
// read; they count rows per extension and compute the relevance inputs
// (density and recency) that _Lookwise_NormalizeScore turns into the
// "Relevance" column.
//
// Statements may be in either engine's dialect: "SELECT TOP (n) ..." or
// "SELECT ... LIMIT n".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resultlist/CacheMgr.h"
#include "resultlist/ListCtrlEx.h"
#include "resultlist/SearchResults.h"
#include "util/Maps.h"

class MAdoDb;
class MAdoRec;
namespace platform {
class MessageLoop;
}

using CDoubleArray = std::vector<double>;

// What MListCtrlDb2::LoadAdoRecord_LookwiseResults loads, how, and where
// its by-products go. Every pointer may be null unless it says otherwise.
struct LookwiseLoadRequest {
  bool distinct = false;                  // the statement is DISTINCT: later rows of a FileID are skipped
  CMapStrToInt* extCounts = nullptr;      // receives extension (lower case) -> rows
  CMapIntToInt* removedRows = nullptr;    // recordset positions to leave out
  const std::string* extFilter = nullptr; // keep only this extension (and names without one); null: all
  CDoubleArray* scores = nullptr;         // receives one relevance per row
  CMapIntToStr* pathCache = nullptr;      // PathID -> folder, read from Path on a miss
  bool pathsPreloaded = false;            // pathCache holds every folder: the rows' folders are not read ahead
  MAdoDb* db = nullptr;
  MAdoRec* rs = nullptr;                  // the open recordset of `sql`; never null
  const std::string* sql = nullptr;       // never null
  bool completeLoad = false;              // the load is completed afterwards (CompleteLoad)
  bool hasTerms = false;                  // the query has words to rank by
  bool cached = false;                    // the statement gives FileID and score only (engine mode 1)
  std::string* diag = nullptr;            // diagnostics text of the cache fills
  bool diagOn = false;
  bool* allEqual = nullptr;               // out: every row got the same relevance
  // out: a row was left out by a filter (removed rows, extension, folder);
  // the relevance is then not computed
  bool* filtered = nullptr;
};

class MListCtrlDb2 : public CListCtrlEx {
 public:
  // Columns of a search result.
  enum : int { kColName = 0, kColRelevance = 1, kColLocation = 2, kColSize = 3, kColModified = 4 };
  // Engine modes: the statement gives every column / FileID and score only.
  enum : int { kEngineNoCache = 0, kEngineCache = 1 };
  // Posted by Safe_LoadScreen.
  static constexpr uint32_t kMsgLoadScreen = 3076;
  // Row limits of a new list.
  static constexpr int kDefaultMinRows = 500;
  static constexpr int kDefaultMaxRows = 20000;
  // Largest FileID list of a cache fill by IN list.
  static constexpr int kMaxInListIds = 500;

  // Makes the five result columns.
  MListCtrlDb2();

  // --- Set-up by the search screen --------------------------------------
  // -1 or -2: as many rows as each recordset holds; otherwise clamped to
  // the minimum and maximum at the next load (and stored clamped).
  void Set_RowLimit(int limit) { rowLimit_ = limit; }
  int Get_RowLimit() const { return rowLimit_; }
  void Setup_SetMinMax(int minRows, int maxRows) {
    minRows_ = minRows;
    maxRows_ = maxRows;
  }
  int Get_MinRows() const { return minRows_; }
  int Get_MaxRows() const { return maxRows_; }
  // Rows inserted by the last load.
  int Get_RowsLoaded() const { return rowsLoaded_; }
  void Setup_Lookwise_Engine(int mode) { engineMode_ = mode; }
  int Get_Lookwise_Engine() const { return engineMode_; }
  void Set_ItemData_Col0(bool on) { itemDataCol0_ = on; }
  bool Get_ItemData_Col0() const { return itemDataCol0_; }
  void Set_NullAsNull(bool on) { nullAsNull_ = on; }
  // Set when the same result is loaded again (for instance through the
  // extension filter): stored relevance values are shown again instead of
  // being computed. Cleared before every search load.
  void Set_ReuseScores(bool on) { reuseScores_ = on; }
  bool Get_ReuseScores() const { return reuseScores_; }
  // The loop that Safe_LoadScreen posts to (the main window's).
  void SetMainWindow(platform::MessageLoop* loop) { mainWindow_ = loop; }

  // The model that search loads fill and the list shows; null: the list's
  // own.
  void SetResults(CSearchResults* results) { results_ = results ? results : &ownResults_; }
  CSearchResults& Results() { return *results_; }
  const CSearchResults& Results() const { return *results_; }
  // Shows the rows of the model, in its order, unsorted and with nothing
  // selected.
  void ShowResults();

  CCacheMgr& GetCache() { return cache_; }
  // Statements run against Uri by cache fills since the list was made.
  int Get_CacheFillCount() const { return cacheFills_; }

  // --- Loading search results ---------------------------------------------
  // Loads the rows of the request's recordset into the model, then shows
  // them. False when the
  // recordset is closed, a cache fill failed or a row could not be
  // inserted; the rows loaded so far stay.
  bool LoadAdoRecord_LookwiseResults(const LookwiseLoadRequest& request);

  // The best `keep` rows of a direct search statement, for a search that
  // shows only those: the rows are read once, ranked on their scores,
  // dates, names and folders with the relevance each gets among all rows,
  // and only the kept rows are formatted and put in the model, in ranked
  // order (`*order`). `*ranked` receives the rows of the whole ranked list,
  // as many as a load of every row would have put in the model. The
  // request's removed rows and extension filter work as in a full load.
  bool LoadBestRows(const LookwiseLoadRequest& request, int keep, int* ranked, eResultSort* order);

  // Relevance from density (70 %) and recency (30 %) for every row of the
  // model, scaled so that the best row has 100; written to `densities`
  // (which then holds the percentages), to the rows' relevance as "%.2f%%"
  // and to their sort keys. `densities` counts only when it holds one value per row.
  // True when all rows got the same relevance.
  bool _Lookwise_NormalizeScore(double maxDensity, int maxRecency, CDoubleArray* densities,
                                const std::vector<int>& recencies);
  // The relevance values themselves, one per row of `rows` rows, by those
  // rules; true when all are the same.
  static bool RelevanceValues(size_t rows, double maxDensity, int maxRecency, const CDoubleArray* densities,
                              const std::vector<int>& recencies, std::vector<double>& out);

  // --- Loading any recordset ----------------------------------------------
  // Opens `sql` and loads it with LoadAdoRecord2.
  bool LoadQuery(MAdoDb* db, const std::string& sql, int sortCol = kUnsorted, bool ascending = true);
  // Every row of `rs` from its current row on, every column as text (NULL as
  // "" or, with Set_NullAsNull, "NULL"); with item data in column 0, column
  // 0 gives the row's FileID and is not shown. Columns the list lacks are
  // added with the recordset's names. Then: kUnsorted leaves the list
  // unsorted, a column sorts by it, -1 sorts again by the current column.
  bool LoadAdoRecord2(MAdoRec& rs, int sortCol = -1, bool ascending = true);
  // Posts kMsgLoadScreen (value, 1) to the main window; false without one.
  bool Safe_LoadScreen(int value);

  // --- Steps of the loaders (public for the search side and tests) --------
  // Size text of a size in KB: "999 KB", "1,000 KB".
  static std::string FormatSizeKB(int64_t sizeKB);
  // The extension of a name from its last period on ("" without one).
  static std::string ExtensionOf(const std::string& name);
  // The cache fill statement that reads the Uri columns of the search rows:
  // the search statement with Uri joined in. False when the statement has
  // no SELECT/TOP, FROM or WHERE to work with.
  static bool RewriteForCache(const std::string& sql, std::string& out);
  static const char* const kCacheColumns;
  // The statement that reads ahead the Uri columns of the first `rows` rows
  // of a search into the row cache, to run together with the search on a
  // server: the rewritten fill with `rows` as its limit. A search of fewer
  // rows then needs no fill of its own. False where RewriteForCache is.
  static bool PrefillSql(const std::string& sql, int rows, std::string& out);
  // Reads the rows of a PrefillSql statement into the row cache (rows held
  // already stay as they are); false when a value is not a number.
  bool TakeCacheRows(MAdoRec& set);

 private:
  struct LoadState;

  bool _Preload(MAdoRec& rs, LoadState& st);
  bool _Load_Lookwise_NoCache(MAdoRec& rs, LoadState& st);
  bool _Load_Lookwise(MAdoRec& rs, LoadState& st);
  // Fills the row cache; `fileIds` empty: for the rows of `rs` from `curRow`
  // on. Puts `rs` back on `curRow`.
  bool _FillCache(MAdoRec& rs, const std::string& sql, int curRow, MAdoDb* db, std::string* diag,
                  bool diagOn, const std::vector<int>& fileIds);
  // After a fill by the rewritten statement: reads the rows of `rs` from
  // `curRow` on that are still not cached, by IN lists of their ids.
  bool FillCacheLeftOut(MAdoRec& rs, int curRow, MAdoDb* db);
  // Reads the Uri rows of a fill statement into records (`block` first,
  // then one by one); false when a value is not a number.
  bool ReadCacheRows(MAdoRec& set, CCacheFile* block, size_t expected, size_t& used);
  // True when the row is a duplicate (skip it).
  bool _DeDup(LoadState& st, int fileId, double score);
  // True when the row passes; counts its extension.
  bool _FilterExt(LoadState& st, const std::string& name);
  // True when the folder of `pathId` is known; sets `path`.
  bool _FilterPath(LoadState& st, int pathId, const std::string*& path);
  // Reads the folders of `pathIds` that the path cache lacks, a few hundred
  // per statement, so that a load costs a statement or two for its folders
  // rather than one per folder or a read of the whole Path table.
  void PrefetchPaths(LoadState& st, std::vector<int> pathIds);
  // The folders of the rows of `rs` from `curRow` on (column `pathCol`);
  // puts `rs` back on `curRow`.
  void PrefetchRowPaths(LoadState& st, MAdoRec& rs, int curRow, int pathCol);
  // The folders of the cached records of the rows of `rs` from `curRow` on.
  void PrefetchCachedPaths(LoadState& st, MAdoRec& rs, int curRow);
  bool InsertRow(LoadState& st, const std::string& name, const std::string& path, const std::string& sizeText,
                  const std::string& modified, int fileId, int externalId, int sizeKB, int ordinal);
  // Relevance text and sort key of the row about to be inserted.
  static void RowRelevance(LoadState& st, int ordinal, double score, int sumCt, std::string& text, int& key);
  void DoFinish(LoadState& st);

  CCacheMgr cache_;
  CSearchResults ownResults_;
  CSearchResults* results_ = &ownResults_;
  int rowLimit_ = -1;
  int minRows_ = kDefaultMinRows;
  int maxRows_ = kDefaultMaxRows;
  int rowsLoaded_ = 0;
  int engineMode_ = -1;
  bool itemDataCol0_ = false;
  bool nullAsNull_ = false;
  bool reuseScores_ = false;
  int cacheFills_ = 0;
  platform::MessageLoop* mainWindow_ = nullptr;
  // Recordset position of each value of the score array, from the last load
  // that computed relevance; a reload with reused scores finds a row's value
  // through it.
  std::vector<int> scoreOrdinals_;
};
