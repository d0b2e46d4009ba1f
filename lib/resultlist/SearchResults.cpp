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

// Whether `a` comes before `b` in the order `by`; rows equal in the sort
// key keep one order whatever the database gave.
bool Before(eResultSort by, const SearchResultRow& a, const SearchResultRow& b) {
  int c = 0;
  if (by == eResultSort::kByRelevance)
    c = a.RelevanceKey < b.RelevanceKey ? 1 : a.RelevanceKey > b.RelevanceKey ? -1 : 0;
  else
    c = strcasecmp(a.Folder.c_str(), b.Folder.c_str());
  if (c != 0) return c < 0;
  if (int t = CompareTexts(a.Folder, b.Folder)) return t < 0;
  if (int t = CompareTexts(a.Name, b.Name)) return t < 0;
  return a.FileID < b.FileID;
}

}  // namespace

void CSearchResults::Sort(eResultSort by) {
  std::stable_sort(rows_.begin(), rows_.end(),
                   [by](const SearchResultRow& a, const SearchResultRow& b) { return Before(by, a, b); });
}

void CSearchResults::SortBest(eResultSort by, int count) {
  if (count < 0 || static_cast<size_t>(count) >= rows_.size()) {
    Sort(by);
    return;
  }
  std::partial_sort(rows_.begin(), rows_.begin() + count, rows_.end(),
                    [by](const SearchResultRow& a, const SearchResultRow& b) { return Before(by, a, b); });
  rows_.resize(static_cast<size_t>(count));
}
