// Sorting and selecting a loaded result.
#include "search/RankOrder.h"

#include "resultlist/ListCtrlDb2.h"
#include "resultlist/SearchResults.h"

bool ResultNeedsLocationOrder(const CSearchResults& results) { return results.AllRankedAlike(); }

eResultOrder ApplyResultOrder(CSearchResults& results) {
  if (results.Empty()) return roNone;
  if (ResultNeedsLocationOrder(results)) {
    results.Sort(eResultSort::kByLocation);
    return roByLocation;
  }
  results.Sort(eResultSort::kByRelevance);
  return roByRelevance;
}

eResultOrder ApplyResultOrder(MListCtrlDb2& list) {
  const eResultOrder order = ApplyResultOrder(list.Results());
  if (order == roNone) return order;
  list.ShowResults();
  list.MarkSorted(order == roByLocation ? MListCtrlDb2::kColLocation : MListCtrlDb2::kColRelevance,
                  order == roByLocation);
  list.SetSelectedItem(0);
  return order;
}
