// Sorting and selecting a loaded result.
#include "search/RankOrder.h"

#include "resultlist/ListCtrlDb2.h"

bool ResultNeedsLocationOrder(const MListCtrlDb2& list) {
  const int n = list.GetItemCount();
  if (n == 0) return true;
  if (list.GetItemText(0, MListCtrlDb2::kColRelevance).empty()) return true;
  const std::string first = list.GetItemText(0, MListCtrlDb2::kColRelevance);
  for (int r = 1; r < n; ++r) {
    if (list.GetItemText(r, MListCtrlDb2::kColRelevance) != first) return false;
  }
  return true;
}

eResultOrder ApplyResultOrder(MListCtrlDb2& list) {
  if (list.GetItemCount() == 0) return roNone;
  eResultOrder order;
  if (ResultNeedsLocationOrder(list)) {
    list.SortColumn(MListCtrlDb2::kColLocation, true);
    order = roByLocation;
  } else {
    list.SortColumn(MListCtrlDb2::kColRelevance, false);
    order = roByRelevance;
  }
  list.SetSelectedItem(0);
  return order;
}
