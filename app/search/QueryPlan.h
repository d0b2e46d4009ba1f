// Plans of wildcard words and file-name patterns. A wildcard word
// ("budg*") or a file-name pattern ("report*.doc") cannot be looked up by
// key, so it is expanded once into the WordIDs (or FileIDs) that match it,
// grouped by partition letter. Plans stay in memory for the engine's life
// and are stored in FtsQueryPlan, so a wildcard searched before costs
// nothing until the index grows; then only what was added since is read
// (words or files with a larger id than the plan's checksum). A plan that
// would be too large keeps its letters but no ids ("over its limit", the
// statement then matches by pattern).
//
// Id text: groups of a letter, its ids and ';' ("b4711,4712;m9001;"); a
// file-name plan has one group under '#' ("#101,205;").
#pragma once

#include <chrono>
#include <string>
#include <unordered_map>

class CSearchTerm;
class MAdoDb;
class MAdoRec;

struct CQueryPlan {
  int checksum = 0;      // index size (largest id) when last expanded
  std::string tables;    // partition letters, "#" for a file-name plan
  std::string ids;       // the id text, "" when over the limit
  int complexity = 0;    // number of ids, -1 when over the limit
};

class CQueryPlanCache {
 public:
  static constexpr int kWordLimit = 1101;       // ids of a word, or of a name without known extension
  static constexpr int kKnownExtLimit = 367;    // ids of a name whose extension is known
  static constexpr int kMaxIdTextLength = 6000;
  static constexpr size_t kPlanIdsLength = 3000;  // the rest goes to PlanIds2
  static constexpr size_t kMaxPatternLength = 48;  // the key (2 more) fits the 50 of FtsQueryPlan.Wildcard
  static constexpr int kSizeMaxAgeMs = 3000;

  // Plans and what was learnt of the database belong to the database:
  // attaching one starts afresh.
  void Attach(MAdoDb* db) {
    db_ = db;
    plans_.clear();
    IndexChanged();
    nameTrigrams_ = -1;
    wordIndexes_ = -1;
  }
  // Whether name patterns are first narrowed through the trigram index of
  // file names (asked of the database once per attached database).
  bool NameTrigrams();
  // Whether every word index of the partitions holds the counts (SQLite),
  // asked of the database once per attached database.
  bool WordIndexesWithCounts();

  // The plan key of a term text: the text as LIKE reads it; for a
  // file-name term ("#" and the pattern) kNameKeyPrefix and the pattern as
  // typed.
  static std::string KeyOf(const std::string& termText);
  static constexpr const char* kNameKeyPrefix = "#*";

  // Fetches or builds the plan of a wildcard word term and gives the term
  // its checksum, letters and ids.
  void PlanWord(CSearchTerm& term);
  // The FileIDs of a file-name pattern, comma-separated; empty when the
  // pattern is empty or longer than 48 characters, matches nothing, or
  // matches too many files, and when the engine's own trigram index finds
  // the pattern's files (ServesNamePattern). `extId` is the ExtID of the
  // pattern's extension, -1 when unknown.
  std::string PlanFileName(const std::string& pattern, int extId);
  // Whether the search statement itself finds the files of `pattern`
  // through the engine's trigram index of names (a server with pg_trgm, a
  // pattern with a literal run of three characters): a plan would then
  // cost three statements (look-up, expansion, save) to spare the one
  // statement that needs no plan.
  bool ServesNamePattern(const std::string& pattern);

  // Reads one plan from FtsQueryPlan into memory; false when it is not
  // stored.
  bool LoadPlan(const std::string& key);
  // Stores a plan in memory and in the table: an UPDATE when it replaces a
  // plan held in memory, else (or when that updated nothing) an INSERT; a
  // failed INSERT (another process stored the key meanwhile) reads the
  // stored plan back.
  bool SavePlan(const std::string& key, bool hadPlan, int checksum, int ms, const std::string& tables,
                const std::string& ids, int complexity);
  // The plan held in memory, or null.
  const CQueryPlan* Find(const std::string& key) const;

  // Forgets the index sizes read, so that the next plan sees a reindex at
  // once instead of up to 3 s later.
  void IndexChanged();
  // Expansions run (full or incremental); plans used as they were do not
  // count.
  int GetExpansionCt() const { return expansions_; }

 private:
  using Clock = std::chrono::steady_clock;

  void FetchOrBuild(CSearchTerm& term, bool isName, int extId);
  // On a server, a plan not held in memory is asked for together with the
  // index size (when due) and the full expansion, in one round trip: a new
  // pattern, the common case, then needs no look-up of its own. True when
  // that exchange ran; `plan` is then the stored plan (or null) and
  // `expansion` the full expansion's rows.
  bool LoadPlanWithExpansion(const std::string& key, bool isName, int extId, const CQueryPlan*& plan,
                             MAdoRec& expansion);
  // The plan of one row of FtsQueryPlan's columns, taken into memory when
  // it is the only row; false otherwise.
  bool TakePlan(const std::string& key, MAdoRec& rs);
  // The statement of the ids matching `key`: all of them, or those added
  // since `old`; `unlessStored`: none when a plan of `key` is stored.
  std::string ExpansionSql(const std::string& key, const CQueryPlan* old, bool isName, int extId,
                           bool unlessStored = false);
  // Builds the plan; `rows` are the full expansion's when it was read
  // already (no `old` then), else it is read here.
  void Expand(CSearchTerm& term, const std::string& key, const CQueryPlan* old, int size, bool isName, int extId,
              MAdoRec* rows = nullptr);
  static int Limit(bool isName, int extId) { return isName && extId > 0 ? kKnownExtLimit : kWordLimit; }
  int IndexSize(bool names);

  MAdoDb* db_ = nullptr;
  std::unordered_map<std::string, CQueryPlan> plans_;
  struct Size {
    int value = 0;
    Clock::time_point read{};
    bool valid = false;
  };
  Size sizes_[2];  // [0] words, [1] file names
  int expansions_ = 0;
  int nameTrigrams_ = -1;  // unknown
  int wordIndexes_ = -1;   // unknown
};
