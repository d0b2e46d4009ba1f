// Terms of a compiled search and the wildcard spellings they take in SQL.
#include "search/SearchTerm.h"

int CSearchTerm::WildcardKindOf(std::string_view text) {
  if (!searchtext::HasWildcard(text)) return kNoWildcard;
  // HasWildcard being true means the text is not empty, so reading its first character is in
  // range; "*ing" is leading, "run*" is not.
  return (text[0] == '*' || text[0] == '?') ? kLeadingWildcard : kWildcard;
}

const std::string* CSearchTerm::IdsFor(char letter) const {
  auto it = planIds.find(letter);
  // An empty id list counts as no list, so the statement falls back to matching the words by
  // pattern.
  return it == planIds.end() || it->second.empty() ? nullptr : &it->second;
}

void CSearchTerm::SetPlanIds(std::string_view idText) {
  planIds.clear();
  size_t start = 0;
  while (start < idText.size()) {
    size_t end = idText.find(';', start);
    if (end == std::string_view::npos) end = idText.size();
    // A group holding only its letter, or an empty group after a trailing ';', is skipped; a
    // letter given twice keeps its last list.
    if (end > start + 1) planIds[idText[start]] = std::string(idText.substr(start + 1, end - start - 1));
    start = end + 1;
  }
}

void CSearchTerm::ClearPlan() {
  planChecksum = 0;
  planTables.clear();
  planIds.clear();
}

namespace searchtext {

std::string ToLike(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (char c : pattern) {
    if (c == '*') c = '%';
    if (c == '?') c = '_';
    // The check runs after the conversion, so "**" and a literal '%' next to a '*' both end up as
    // a single '%'.
    if (c == '%' && !out.empty() && out.back() == '%') continue;
    out += c;
  }
  return out;
}

std::string LikeToGlob(std::string_view like) {
  std::string out(like);
  for (char& c : out) {
    if (c == '%') c = '*';
    else if (c == '_') c = '?';
  }
  return out;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

}  // namespace searchtext
