// The compiled search: its terms in the order they were made, the quoted
// phrases to verify after the query, and the word statement built from
// them. One statement joins one word-count partition per term and sums the
// weighted counts as the score; it has no ORDER BY (rows are ranked after
// loading).
//
// Statement shapes (lines end in CR LF), for the word budget (WordID 4711):
//   cached mode   SELECT C0.FileID,(C0.UseCt)
//                 FROM  FtsWordCount_b C0
//                 WHERE C0.WordID=4711
//                 LIMIT 5000
//   direct mode   SELECT U.FileID,U.ModGen,U.UriExtText,   U.PathID,U.SizeKB,
//                   U.Modified,ExternalID,U.IdxWords_SumCt,(C0.UseCt)
//                 FROM Uri AS U , FtsWordCount_b C0
//                 WHERE C0.FileID=U.FileID AND C0.WordID=4711
//                 LIMIT 5000
// Both engines take the row limit as the last line "LIMIT n", after the
// WHERE conditions and the extra clause (and, with a wildcard, the line
// "GROUP BY" of the file's columns), so a caller that adds conditions
// inserts them where those lines begin (searchsql::LimitClauseAt).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/SqlDialect.h"
#include "search/SearchTerm.h"

// The engine modes: the statement returns every column of the result list,
// or only FileID and score and the list takes the rest from its row cache.
enum eSearchMode : int {
  kSearchNoCache = 0,
  kSearchCache = 1,
};
// "SearchNoCache" or "SearchCache".
const char* SearchModeName(int mode);

namespace searchsql {

// The match of a stored file name against the user's name pattern ('*'
// any run, '?' any one character, everything else itself, letter case
// ignored): the dialect's case-blind LIKE with the pattern's own '%', '_'
// and '\\' escaped. Also a pattern without wildcards goes through it, so an
// exact name matches without regard to case and never matches another name.
std::string NameMatch(const lwdb::SqlDialect& dialect, std::string_view pattern);

// Stored words are matched against word patterns with the dialect's
// CaseExactMatch: words are stored in lower case and the patterns are lower
// case, so a match that tells letter case apart finds what a case-blind LIKE
// would, and it can use an index on the words (SQLite's word index serves
// GLOB prefixes). A folder filter is the dialect's BeginsWith on the path:
// "*" and "?" as typed are wildcards, every other byte stands for itself
// and letter case counts, as in Linux paths.

// Where the last line "LIMIT n" of a search statement begins, or npos.
size_t LimitClauseAt(std::string_view sql);

}  // namespace searchsql

// What the composer of the word statement needs besides the terms.
struct WordSqlArgs {
  const lwdb::SqlDialect* dialect = &lwdb::SqliteDialect();
  int mode = kSearchNoCache;
  int maxRows = 5000;
  char unionLetter = ' ';     // the partition of a leading-wildcard term
  // Each leading-wildcard term reads the words of all its partitions in one
  // derived table, one row per file (a server's form, see ComposeSearchSql).
  bool leadingTables = false;
  std::string pathFilter;     // LIKE text of the folder filter, or empty
  std::string nameClause;     // "LIKE'x' " / "='x' " on the name, or empty
  std::string extraClause;    // " AND U.ExtID IN(..) " and the like
  // The partitions' word indexes hold the counts (SQLite): with two plain
  // words or more, each word's table is read through its word index, so
  // that a file of one word is looked up among the few index pages of the
  // other word rather than in the whole partition.
  bool wordIndexes = false;
};

class CSearchQuery {
 public:
  CSearchQuery() = default;
  CSearchQuery(const CSearchQuery&) = delete;
  CSearchQuery& operator=(const CSearchQuery&) = delete;

  // Frees the terms and empties the phrases and counters.
  void Reset();

  const std::vector<std::unique_ptr<CSearchTerm>>& Terms() const { return terms_; }
  int GetTermCt() const { return static_cast<int>(terms_.size()); }
  bool HasTerms() const { return !terms_.empty(); }
  CSearchTerm* FindTerm(std::string_view text) const;
  // Appends a term, or, when a term of the same text is there, adds its
  // weight to that term (which stays in a phrase only if both were).
  // Returns the term kept.
  CSearchTerm* AddTerm(std::unique_ptr<CSearchTerm> term);
  // Removes the terms that are a lone "*" (they match every word); the
  // wildcard counters shrink with them.
  void RemoveLoneStars();
  // Tables a word statement may join at most: the terms, a word table per
  // wildcard term, and Uri and Path.
  static constexpr int kMaxJoinTables = 64;
  // Tables the word statement of these terms joins at most.
  int JoinTables() const;
  // Words of phrases beyond what the statement can join are left to the
  // phrase check that follows the query; true when the rest fits.
  bool FitJoinLimit();
  // The first term longer than one character that begins with a wildcard.
  const CSearchTerm* LeadingWildcardTerm() const;

  // The word statement of one partition letter (the union letter is used
  // for leading-wildcard terms). Sets `distinct` when the query holds a
  // wildcard (one row per file with its best score, and twice the rows).
  std::string ComposeWordSql(const WordSqlArgs& args, bool& distinct) const;
  // The whole word statement: one statement, or, with a leading-wildcard
  // term, one per letter of its plan joined by UNION (on a server: one
  // statement that reads each leading wildcard's letters in a derived
  // table). Empty when a leading wildcard has no letters (the search then
  // has no rows).
  std::string ComposeSearchSql(const WordSqlArgs& args, bool& distinct) const;
  // The derived table of leading-wildcard term `t` (alias number `i`): its
  // words' rows of every partition of its plan, one row per file with the
  // best count.
  static std::string LeadingWildcardTable(const lwdb::SqlDialect& dialect, const CSearchTerm& t, int i);

  // The quoted phrases, lower case and trimmed, in the order met.
  std::vector<std::string> caQuote;
  int wildcardCt = 0;
  int leadingWildcardCt = 0;
  bool fileTypeTerm = false;  // a ":type" term was recognised
  // The text held letters but no word the index can hold (letters outside
  // the word classes separate words): the search finds nothing.
  bool nothingToFind = false;

 private:
  std::vector<std::unique_ptr<CSearchTerm>> terms_;
};
