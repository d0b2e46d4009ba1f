// One term of a compiled search: a word to find in the word-count
// partitions (plain or with wildcards), a file-type term (":pdf"), or, as a
// temporary term of the plan cache, a file-name pattern ("#report*.doc").
// A wildcard term carries the part of its plan that the statement needs:
// per partition letter the WordIDs that match it.
#pragma once

#include <map>
#include <string>
#include <string_view>

class CSearchTerm {
 public:
  enum WildcardKind : int {
    kNoWildcard = 0,
    kWildcard = 1,         // holds '*' or '?'
    kLeadingWildcard = 2,  // begins with '*' or '?'
  };

  // The word, lower case; "#" and the pattern for a file-name term.
  std::string text;
  int weight = 1;
  int WordID = -1;        // -1: unknown, or a wildcard word
  // WordID of a word not known yet on a server: the search statement looks
  // it up itself (SearchQuery.cpp), and the engine learns it with the rows.
  static constexpr int kPendingWordId = -2;
  int FtsAppID = -1;      // the file type of a ":type" term, else -1
  bool inPhrase = false;  // came from a quoted phrase
  char partition = ' ';   // 'a'..'z' or '0'; blank until set
  int wildcard = kNoWildcard;

  // The plan this term was compiled with (see QueryPlan.h).
  int planChecksum = 0;
  std::string planTables;               // partition letters, in order
  std::map<char, std::string> planIds;  // letter -> "4711,4712" (no ';')

  // Wildcard kind of a text: leading when its first character is '*' or
  // '?', else inner/trailing when it holds one.
  static int WildcardKindOf(std::string_view text);
  // The ids of one letter, or null when the plan has none for it.
  const std::string* IdsFor(char letter) const;
  // Fills planIds from a plan's id text ("b4711,4712;m9001;"): split at
  // ';', the first character of each group is the letter.
  void SetPlanIds(std::string_view idText);
  void ClearPlan();
};

namespace searchtext {

// A pattern as LIKE reads it: '*' becomes '%', '?' becomes '_', and runs of
// '%' become one.
std::string ToLike(std::string_view pattern);
// A LIKE pattern as GLOB reads it ('%' -> '*', '_' -> '?'). The word
// patterns hold no other GLOB metacharacter: '[' and ']' separate words.
std::string LikeToGlob(std::string_view like);
// Whether a text holds '*' or '?'.
bool HasWildcard(std::string_view text);

}  // namespace searchtext
