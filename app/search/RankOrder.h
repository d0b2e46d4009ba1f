// The order of a loaded result: by relevance, best first, when the rows
// were ranked and differ; otherwise by folder. The statement has no ORDER
// BY, so rows of equal relevance keep the order of the sort, not of the
// statement.
#pragma once

class CSearchResults;
class MListCtrlDb2;

// What ApplyResultOrder chose.
enum eResultOrder : int {
  roNone = 0,        // no rows
  roByLocation = 1,  // "Location" ascending
  roByRelevance = 2, // "Relevance" descending
};

// True when the rows were not ranked (the first row has no relevance) or
// all rows have the same relevance.
bool ResultNeedsLocationOrder(const CSearchResults& results);
// Orders the rows by the rules above.
eResultOrder ApplyResultOrder(CSearchResults& results);
// Orders the list's model, shows it and selects the first row.
eResultOrder ApplyResultOrder(MListCtrlDb2& list);
// Shows the list's model as it stands, already in `order`, and selects the
// first row.
eResultOrder ShowInResultOrder(MListCtrlDb2& list, eResultOrder order);
