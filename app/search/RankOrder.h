// The order of a loaded result: by relevance, best first, when the rows
// were ranked and differ; otherwise by folder. The statement has no ORDER
// BY, so rows of equal relevance keep the order of the sort, not of the
// statement.
#pragma once

class MListCtrlDb2;

// What ApplyResultOrder chose.
enum eResultOrder : int {
  roNone = 0,        // no rows
  roByLocation = 1,  // "Location" ascending
  roByRelevance = 2, // "Relevance" descending
};

// True when the rows were not ranked (the first row's "Relevance" is empty)
// or all rows have the same relevance.
bool ResultNeedsLocationOrder(const MListCtrlDb2& list);
// Sorts the list by the rules above and selects its first row.
eResultOrder ApplyResultOrder(MListCtrlDb2& list);
