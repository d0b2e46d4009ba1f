// The search engine of a search screen: compiles the search text into
// terms (Compile), turns the terms and the screen's filters into one SQL
// statement over the index, runs it and loads the rows into the result
// list (QueryIndex). Word ids come from a cache backed by FtsWordUsage;
// wildcard words and file-name patterns are expanded through the plan
// cache (QueryPlan.h). Quoted phrases are verified against the files after
// loading (_DelNonMatchQuotes).
//
// One engine per search screen, used by one thread; it borrows the
// database, the list and the log and owns its caches.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/Report.h"
#include "fulltext/FullTextIndexer.h"
#include "readers/FullTextTypes.h"
#include "text/NoiseWords.h"
#include "text/WordCleaner.h"
#include "resultlist/ListCtrlDb2.h"
#include "resultlist/SearchResults.h"
#include "search/QueryPlan.h"
#include "search/SearchQuery.h"
#include "util/Maps.h"
#include "util/Status.h"

class CLogMgr;
class CUnicodeWords;
class MAdoDb;
class MAdoRec;

// Results of QueryIndex.
enum eSearchStatus : int {
  kSearchCompleted = 1,  // with or without rows
  kSearchCanceled = 3,   // "Search canceled after "
  kSearchFailed = 4,     // "Search failed after "
};

// What the search screen hands to QueryIndex. Pointers are borrowed; the
// maps and arrays are emptied at the start of each run.
struct SearchRequest {
  CMapIntToInt* removedRows = nullptr;  // list rows removed by phrase verification
  CMapStrToInt* extCounts = nullptr;    // extension (lower case) -> rows
  CDoubleArray* scores = nullptr;       // one relevance per loaded row
  MAdoRec* rs = nullptr;                // receives the rows
  std::string* sql = nullptr;           // receives the statement run
  CLogMgr* log = nullptr;
  bool diag = false;                    // setting "ShowSearchDiag"
  // ExtIDs of the chosen file-type group; null (or empty) for none.
  const std::vector<unsigned>* domain = nullptr;
  CSearchQuery* query = nullptr;        // compiled by Compile
  // The file-name pattern and the folder filter as the user typed them
  // ('*' and '?' as wildcards). The engine converts and quotes them itself:
  // apostrophes must not be doubled by the caller.
  std::string namePattern;
  std::string pathFilter;
  int filesInIndex = 0;                 // row count of Uri, for the speed figure
  bool srchCache = true;                // setting "SrchCache"
  // The only search of the process: one statement reads every column of
  // the rows, where a search of the window reads ids first and fills its
  // row cache for the searches after it.
  bool oneShot = false;
  std::string* diagText = nullptr;      // diagnostics are appended here
  int maxRows = 5000;                   // setting "OptMaxRows"
  // Rows shown of the ranked list (--max); 0 shows every row. A phrase
  // search then verifies the ranked rows from the best on until this many
  // passed, and leaves the rest unverified.
  int keepRows = 0;
  // --- out, from the list loader ---
  bool allEqual = false;                // every row got the same relevance
  bool filtered = false;                // a row was left out by a filter
  // A one-shot search that shows only the best rows (keepRows) without
  // phrases loads just those, already ranked: the rows of the whole ranked
  // list and its order. -1 when every row was loaded.
  int rowsRanked = -1;
  bool rankedByRelevance = false;
};

class CSearchEngine {
 public:
  static constexpr unsigned kWordIdCacheSize = 4001;
  static constexpr unsigned kPathCacheSize = 1997;
  static constexpr int kWordParamSize = 48;
  static constexpr int kExtParamSize = 19;
  static constexpr int kMaxWeight = 999999;
  // Rows of a cached-mode search whose Uri columns a server sends with the
  // search itself (OpenSearch).
  static constexpr int kPrefillRows = 200;

  CSearchEngine();
  ~CSearchEngine();
  CSearchEngine(const CSearchEngine&) = delete;
  CSearchEngine& operator=(const CSearchEngine&) = delete;

  void SetDatabase(MAdoDb* db);
  // The list that loads the rows into this engine's results and shows them.
  void SetList(MListCtrlDb2* list) {
    list_ = list;
    if (list_) list_->SetResults(&results_);
  }
  MAdoDb* GetDb() const { return db_; }
  MListCtrlDb2* GetList() const { return list_; }
  // The rows of the last search: verified, counted and ordered here, shown
  // by the list.
  CSearchResults& Results() { return results_; }
  const CSearchResults& Results() const { return results_; }

  // Fills `query` from the search text and appends the term list, the
  // omitted words and (with `diag`) the compile time to `description`,
  // ending with "]".
  void Compile(CSearchQuery& query, const std::string& searchText, bool diag, std::string& description);

  // Runs the compiled query with the request's filters and loads the rows
  // into the list. A failure says why in the user's words (a failure that
  // was logged where it happened may carry no words).
  [[nodiscard]] util::Status RunQuery(SearchRequest& request);
  // The same, as kSearchCompleted or kSearchFailed.
  int QueryIndex(SearchRequest& request);

  // Phrase verification of the loaded rows (written with the ranking, in
  // Phrase*.cpp): removes the rows whose files do not hold every phrase
  // and records them in `removedRows`. True when it removed a row.
  bool _DelNonMatchQuotes(CMapIntToInt& removedRows, CLogMgr* log, const std::vector<std::string>& phrases);

  // After a reindex: the word-id cache is loaded again at the next compile
  // (forgetting words that were unknown) and the plans see the new index
  // size at once; the index's word splitting is read again.
  void IndexChanged();

  // --- The last run ---------------------------------------------------------
  int GetEngineMode() const { return mode_; }
  const char* GetEngineModeName() const { return SearchModeName(mode_); }
  bool IsDistinct() const { return distinct_; }
  int GetRowsReturned() const { return rowsReturned_; }
  int GetFilesSearched() const { return filesSearched_; }
  double GetTotalMsec() const { return dTotalMsec_; }
  double GetSeconds() const { return seconds_; }
  const std::string& GetFilesPerSec() const { return filesPerSec_; }
  // Milliseconds since the last compile began.
  int MsSinceCompileStart() const;

  // --- Parts lent to phrase verification and ranking --------------------------
  CFullTextIndexer& GetIndexer() { return *indexer_; }
  // The statement that fills the cache of word ids at the first search.
  static const char* WordIdsSql() { return "SELECT WordID,WordText FROM FtsWordUsage"; }
  CMapIntToStr& GetPathCache() { return pathCache_; }
  CQueryPlanCache& GetPlans() { return plans_; }
  // Entries of the word-id cache (words searched for, -1 when unknown).
  const CMapStrToInt& GetWordIds() const { return wordIds_; }

 private:
  // Reads every folder of the index into the path cache.
  bool LoadPathCache();
  using Clock = std::chrono::steady_clock;

  // Makes the search text split as the indexer's words are.
  void FollowWordSplitting();
  // Compile steps.
  void TokenizeChunk(CSearchQuery& query, std::string chunk, bool inPhrase, std::string& omitted);
  void TokenizeToken(CSearchQuery& query, std::string_view token, bool inPhrase, std::string& omitted);
  void TokenizeUnicodeChunk(CSearchQuery& query, const std::string& chunk, bool inPhrase, std::string& omitted);
  void MakeTerm(CSearchQuery& query, std::string word, bool inPhrase, std::string& omitted);
  int WordIdOf(const std::string& word);
  int LookupWordId(const std::string& word);
  // On a server the words that the cache does not hold are looked up
  // together once the text is split (their terms wait with
  // CSearchTerm::kPendingWordId), by one statement that also remembers
  // them in FtsWordUsage; a lone word is looked up in the search's own
  // round trip instead (OpenSearch).
  static std::string LookupSql(const std::vector<std::string>& quotedWords);
  static std::vector<std::string> PendingWords(const CSearchQuery& query);
  void LookUpPendingWords(CSearchQuery& query, const std::vector<std::string>& words);
  // Takes the ids that a LookupSql statement gave for `words` into the
  // cache and the waiting terms (-1 for a word it did not find).
  void TakeWordIds(MAdoRec& rs, const std::vector<std::string>& words, CSearchQuery& query);
  void LoadWordIds();
  // QueryIndex steps.
  // Opens the search statement. On a server each statement costs a round
  // trip, which under load weighs more than a small search itself, so the
  // search takes along in the same exchange: the look-up of a word not
  // known yet (remembered for the next search), and, for a cached-mode
  // search of one word, the Uri columns of its first kPrefillRows rows for
  // the row cache, so that a search of few rows needs no fill of its own;
  // only the first time the word is searched. (That read runs the search's
  // conditions once more: cheap for the one index range of a word, not for
  // a join of several words, which keep their fill.)
  util::Status OpenSearch(const std::string& sql, CSearchQuery& query, MAdoRec& rs, Report report);
  int DoExtIdOf(const std::string& ext, bool diag, std::string* diagText);
  void FinishTiming(SearchRequest& request);
  void DoAppLog(CLogMgr* log, const std::string& text) const;

  MAdoDb* db_ = nullptr;
  MListCtrlDb2* list_ = nullptr;
  CSearchResults results_;
  std::unique_ptr<CFullTextIndexer> indexer_;
  CMapStrToInt_StaticCache noise_;
  CFullTextTypes types_;
  CWordCleaner cleaner_;
  std::unique_ptr<CUnicodeWords> unicode_;  // set when the index holds words of every language

  CMapStrToInt extIds_{47};                 // ".pdf" -> ExtID
  CMapIntToStr pathCache_{kPathCacheSize};  // PathID -> folder, of the rows loaded so far
  CMapStrToInt wordIds_{kWordIdCacheSize};  // word -> WordID (-1 unknown)
  bool wordIdsLoaded_ = false;
  bool deferLookups_ = false;               // collect unknown words while compiling
  std::vector<std::string> pendingWords_;   // unknown words of the text being compiled
  CQueryPlanCache plans_;
  // Lone words searched in the cached mode since the index last changed:
  // their rows are in the list's cache, so a server reads none ahead.
  std::unordered_set<std::string> wordsLoaded_;

  int mode_ = kSearchNoCache;
  bool distinct_ = false;
  Clock::time_point compileStart_ = Clock::now();

  int rowsReturned_ = 0;
  int filesSearched_ = 0;
  double dTotalMsec_ = 0;
  double seconds_ = 0;
  std::string filesPerSec_;
};
