// Counting, ranking order and tie-breaking of the kept search rows.
#include "resultlist/SearchResults.h"

#include <strings.h>

#include <algorithm>

#include "util/TextHelpers.h"

std::string SearchResultRow::LowerExtension() const {
  size_t dot = Name.rfind('.');
  return dot == std::string::npos ? std::string() : util::Lower(std::string_view(Name).substr(dot));
}

void CSearchResults::CountExtensions(CMapStrToInt& counts) const {
  counts.RemoveAll();
  for (const SearchResultRow& row : rows_) ++counts[row.LowerExtension()];
}

bool CSearchResults::AllRankedAlike() const {
  if (rows_.empty() || rows_[0].Relevance.empty()) return true;
  const std::string& first = rows_[0].Relevance;
  return std::all_of(rows_.begin() + 1, rows_.end(), [&](const SearchResultRow& r) { return r.Relevance == first; });
}

namespace {

// Texts without regard to case, and byte for byte when that finds them equal.
int CompareTexts(const std::string& x, const std::string& y) {
  const int c = strcasecmp(x.c_str(), y.c_str());
  return c != 0 ? c : x.compare(y);
}

}  // namespace

void CSearchResults::Sort(eResultSort by) {
  const bool ascending = by == eResultSort::kByLocation;
  auto compare = [by](const SearchResultRow& a, const SearchResultRow& b) {
    if (by == eResultSort::kByRelevance)
      return a.RelevanceKey < b.RelevanceKey ? -1 : a.RelevanceKey > b.RelevanceKey ? 1 : 0;
    return strcasecmp(a.Folder.c_str(), b.Folder.c_str());
  };
  auto tieBreak = [](const SearchResultRow& a, const SearchResultRow& b) {
    if (int c = CompareTexts(a.Folder, b.Folder)) return c < 0;
    if (int c = CompareTexts(a.Name, b.Name)) return c < 0;
    return a.FileID < b.FileID;
  };
  std::stable_sort(rows_.begin(), rows_.end(), [&](const SearchResultRow& a, const SearchResultRow& b) {
    const int c = compare(a, b);
    if (c != 0) return ascending ? c < 0 : c > 0;
    return tieBreak(a, b);
  });
}
