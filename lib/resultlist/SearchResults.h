// The rows of a search result as the search keeps them: one record per
// listed file with its FileID, folder, name, relevance, size, dates and
// recordset position. The loaders of MListCtrlDb2 fill it, phrase
// verification removes rows from it, ranking orders it and the extension
// box counts it; the terminal list and the desktop window's table only
// show it, so nothing is ever read back out of what is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/Maps.h"

struct SearchResultRow {
  int FileID = -1;
  int ExternalID = 0;     // a message's id in its mail file; 0 for a file
  int Ordinal = -1;       // position of the row in the recordset it came from
  std::string Name;
  std::string Folder;     // the folder as stored, ending in "/"
  std::string Relevance;  // "87.50%"; "" while the rows are not ranked
  int RelevanceKey = 0;   // the relevance as shown, in hundredths
  int64_t SizeKB = 0;
  std::string SizeText;   // "1,234 KB"
  std::string Modified;   // as the list shows it

  // The extension of the name from its last period on, in lower case ("" for
  // a name without one).
  std::string LowerExtension() const;
};

// How the rows are ordered after a search.
enum class eResultSort {
  kByLocation,   // folder ascending
  kByRelevance,  // relevance descending
};

class CSearchResults {
 public:
  int Count() const { return static_cast<int>(rows_.size()); }
  bool Empty() const { return rows_.empty(); }
  const SearchResultRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  SearchResultRow& Row(int row) { return rows_[static_cast<size_t>(row)]; }
  const std::vector<SearchResultRow>& Rows() const { return rows_; }

  void Clear() { rows_.clear(); }
  void Reserve(int rows) {
    if (rows > 0) rows_.reserve(static_cast<size_t>(rows));
  }
  void Append(SearchResultRow row) { rows_.push_back(std::move(row)); }
  void Remove(int row) { rows_.erase(rows_.begin() + row); }
  // Keeps the first `count` rows.
  void KeepFirst(int count) {
    if (count >= 0 && static_cast<size_t>(count) < rows_.size()) rows_.resize(static_cast<size_t>(count));
  }

  // Rows per extension (LowerExtension) into `counts`, which is emptied
  // first.
  void CountExtensions(CMapStrToInt& counts) const;
  // True when the rows are not ranked (the first row has no relevance) or
  // every row has the same relevance.
  bool AllRankedAlike() const;
  // Orders the rows; rows equal in the sort key keep one order whatever the
  // database gave: by folder, name (without regard to case, then byte for
  // byte) and FileID.
  void Sort(eResultSort by);
  // The first `count` rows of that order, in that order; the others are
  // dropped. Rows are told apart by FileID at the latest, so these are the
  // rows Sort would put first.
  void SortBest(eResultSort by, int count);

 private:
  std::vector<SearchResultRow> rows_;
};
