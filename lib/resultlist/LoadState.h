// What one load of search results keeps while it walks the recordset.
#pragma once

#include <string>
#include <vector>

#include "db/AdoRec.h"
#include "resultlist/ListCtrlDb2.h"
#include "util/Maps.h"

struct MListCtrlDb2::LoadState {
  // Takes the arguments every load reads from its request; the call is
  // for one load, so the pointers stay valid while it runs.
  void TakeArguments(const LookwiseLoadRequest& request);

  // --- arguments ---
  bool distinct = false;
  CMapStrToInt* extCounts = nullptr;
  CMapIntToInt* removedRows = nullptr;  // null when empty
  const std::string* extFilter = nullptr;  // null when none
  CDoubleArray* scores = nullptr;
  CMapIntToStr* pathCache = nullptr;
  MAdoDb* db = nullptr;
  const std::string* sql = nullptr;
  bool hasTerms = false;
  std::string* diag = nullptr;
  bool diagOn = false;
  bool reuse = false;
  int limit = 0;

  // --- progress ---
  int inserted = 0;
  bool filtered = false;
  bool allEqual = false;
  CMapIntToInt seen{1997};        // FileID of a DISTINCT statement -> list index (-1: not listed)
  CMapIntToInt scoreIndex{1997};  // recordset position -> stored score
  CMapIntToStr ownPaths{97};      // when the caller gave no path cache
  bool prefetchPaths = true;      // read the folders of the rows ahead, in a few statements
  MAdoRec pathRs;
  int lastPathId = -1;
  const std::string* lastPath = nullptr;

  // --- relevance inputs ---
  double maxDensity = 0;
  int maxRecency = 0;
  bool haveDensities = false;
  std::vector<int> recencies;  // one per inserted row
  std::vector<int> ordinals;   // recordset position of each inserted row
  std::vector<double> rowScores;  // with word terms: score of each inserted row
  std::vector<int> rowSumCts;     // and its file's count of indexed words

  // --- the row being inserted ---
  int rowRecency = 0;
  std::string rowText;
  int rowKey = 0;
};
