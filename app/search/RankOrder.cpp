// Sorting and selecting a loaded result.
#include "search/RankOrder.h"

#include "resultlist/ListCtrlDb2.h"
#include "resultlist/SearchResults.h"

bool ResultNeedsLocationOrder(const CSearchResults& results) { return results.AllRankedAlike(); }

eResultOrder ApplyResultOrder(CSearchResults& results) {
  // Without rows nothing is sorted, and roNone tells the caller to show nothing.
  if (results.Empty()) return roNone;
  if (ResultNeedsLocationOrder(results)) {
    results.Sort(eResultSort::kByLocation);
    return roByLocation;
  }
  results.Sort(eResultSort::kByRelevance);
  return roByRelevance;
}

// Sorts the model first, then shows it in the order chosen.
eResultOrder ApplyResultOrder(MListCtrlDb2& list) { return ShowInResultOrder(list, ApplyResultOrder(list.Results())); }

eResultOrder ShowInResultOrder(MListCtrlDb2& list, eResultOrder order) {
  // Nothing is shown and no row is selected.
  if (order == roNone || list.Results().Empty()) return roNone;
  list.ShowResults();
  // Location is marked ascending and relevance descending, matching the sort that was run.
  list.MarkSorted(order == roByLocation ? MListCtrlDb2::kColLocation : MListCtrlDb2::kColRelevance,
                  order == roByLocation);
  // Row 0 is the best match, or the first by location.
  list.SetSelectedItem(0);
  return order;
}
