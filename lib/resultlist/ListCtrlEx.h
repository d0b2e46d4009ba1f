// The list behind the search screen's result list, without a window: rows
// of texts in columns, a block of item data per row, sorting by a column,
// one selected row and the text shown when the list is empty. A terminal
// view prints it; the loaders of MListCtrlDb2 fill it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The sort key of a relevance: the value as shown (two decimals) in
// hundredths, so that the order of the list is the order of what it shows.
inline int RelevanceSortKey(double relevance) { return static_cast<int>(std::lround(relevance * 100.0)); }

// What a row carries besides its texts. The search loaders set every field;
// the general loader sets FileID from column 0 when asked (item data in
// column 0) and leaves the rest at their defaults.
struct MListItemData {
  int FileID = -1;
  int ExternalID = 0;
  int RelevanceKey = 0;   // relevance x 100, rounded (as shown, two decimals)
  int64_t SizeKey = 0;    // SizeKB
  int Ordinal = -1;       // position of the row in the recordset it came from
};

class CListCtrlEx {
 public:
  // Passing this as the sort column of a load leaves the list unsorted.
  static constexpr int kUnsorted = -54321;

  CListCtrlEx() = default;
  virtual ~CListCtrlEx() = default;
  CListCtrlEx(const CListCtrlEx&) = delete;
  CListCtrlEx& operator=(const CListCtrlEx&) = delete;

  // --- Columns ------------------------------------------------------------
  int InsertColumn(int col, const std::string& heading);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  std::string GetColumnHeading(int col) const;
  void DeleteAllColumns() { columns_.clear(); }

  // --- Rows -----------------------------------------------------------------
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  // Inserts a row with `text` in column 0 at `row` (clamped to the end);
  // returns its index.
  int InsertItem(int row, const std::string& text);
  // Appends a row with its texts (missing columns stay empty) and data.
  int AppendItem(std::vector<std::string> texts, const MListItemData& data);
  bool SetItemText(int row, int col, const std::string& text);
  // "" for a row or column that does not exist.
  std::string GetItemText(int row, int col) const;
  bool SetItemData(int row, const MListItemData& data);
  // Null for a row that does not exist.
  const MListItemData* GetItemData(int row) const;
  MListItemData* GetItemData(int row);
  bool DeleteItem(int row);
  void DeleteAllItems();
  // Room for `count` rows, set before a load (the window's item count).
  void SetItemCountEx(int count);

  // --- Order and selection -------------------------------------------------
  // Sorts by `col`: the relevance column by its sort key, the size column by
  // SizeKB, every other column by its text without regard to case. Rows
  // that compare equal are ordered by folder (column 2), name (column 0)
  // and FileID, so that one result lists in one order on every engine.
  void SortColumn(int col, bool ascending);
  // -1 while unsorted.
  int GetSortColumn() const { return sortCol_; }
  bool IsSortAscending() const { return sortAscending_; }
  void MarkUnsorted() { sortCol_ = -1; }
  // Records that the rows already stand in this order (they were shown
  // from a model sorted so).
  void MarkSorted(int col, bool ascending) {
    sortCol_ = col;
    sortAscending_ = ascending;
  }
  // Sorts again by the column last sorted by (nothing when unsorted).
  void ReSort();

  void SetSelectedItem(int row);
  int GetSelectedItem() const { return selected_; }

  void SetEmptyText(const std::string& text) { emptyText_ = text; }
  const std::string& GetEmptyText() const { return emptyText_; }

  // Drawing switches of the window; kept so callers read as they would.
  void SetRedraw(bool on) { redraw_ = on; }
  bool IsRedrawOn() const { return redraw_; }
  // Ends a load: redraw comes back on.
  void CompleteLoad() { redraw_ = true; }
  // The list has no window to lose; always true.
  bool IsWindow() const { return true; }

 protected:
  // Columns whose rows compare by item data instead of text.
  static constexpr int kColRelevance = 1;
  static constexpr int kColSize = 3;
  // Columns that order rows equal in the sort column.
  static constexpr int kColTieFolder = 2;
  static constexpr int kColTieName = 0;

  struct Row {
    std::vector<std::string> texts;
    MListItemData data;
  };
  std::vector<Row> rows_;

 private:
  std::vector<std::string> columns_;
  int sortCol_ = -1;
  bool sortAscending_ = true;
  int selected_ = -1;
  std::string emptyText_;
  bool redraw_ = true;
};
