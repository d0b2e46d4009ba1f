// Rows, columns, sorting and selection of the list model.
#include "resultlist/ListCtrlEx.h"

#include <algorithm>
#include <strings.h>

// An out-of-range col, negative or past the end, is clamped to append the column at the end. Only
// rows whose texts reach col get an empty text inserted; shorter rows stay as they are, and their
// missing cells read as "".
int CListCtrlEx::InsertColumn(int col, const std::string& heading) {
  if (col < 0 || col > GetColumnCount()) col = GetColumnCount();
  columns_.insert(columns_.begin() + col, heading);
  for (Row& r : rows_) {
    if (static_cast<size_t>(col) <= r.texts.size()) r.texts.insert(r.texts.begin() + col, std::string());
  }
  return col;
}

std::string CListCtrlEx::GetColumnHeading(int col) const {
  if (col < 0 || col >= GetColumnCount()) return {};
  return columns_[static_cast<size_t>(col)];
}

int CListCtrlEx::InsertItem(int row, const std::string& text) {
  if (row < 0 || row > GetItemCount()) row = GetItemCount();
  Row r;
  // A row always has at least one text, so column 0 can take `text` even before any column exists.
  r.texts.resize(std::max<size_t>(columns_.size(), 1));
  r.texts[0] = text;
  rows_.insert(rows_.begin() + row, std::move(r));
  // The selection follows its row: with row 2 selected, inserting at 2 moves the selection to 3.
  if (selected_ >= row) ++selected_;
  return row;
}

int CListCtrlEx::AppendItem(std::vector<std::string> texts, const MListItemData& data) {
  // Rows are padded up to the column count but never cut, so extra texts are kept. Appending at
  // the end leaves the selection where it is.
  if (texts.size() < columns_.size()) texts.resize(columns_.size());
  rows_.push_back(Row{std::move(texts), data});
  return GetItemCount() - 1;
}

bool CListCtrlEx::SetItemText(int row, int col, const std::string& text) {
  if (row < 0 || row >= GetItemCount() || col < 0) return false;
  auto& texts = rows_[static_cast<size_t>(row)].texts;
  // Setting a text past the row's end grows the row to reach that column.
  if (static_cast<size_t>(col) >= texts.size()) texts.resize(static_cast<size_t>(col) + 1);
  texts[static_cast<size_t>(col)] = text;
  return true;
}

std::string CListCtrlEx::GetItemText(int row, int col) const {
  if (row < 0 || row >= GetItemCount() || col < 0) return {};
  const auto& texts = rows_[static_cast<size_t>(row)].texts;
  return static_cast<size_t>(col) < texts.size() ? texts[static_cast<size_t>(col)] : std::string();
}

bool CListCtrlEx::SetItemData(int row, const MListItemData& data) {
  if (row < 0 || row >= GetItemCount()) return false;
  rows_[static_cast<size_t>(row)].data = data;
  return true;
}

const MListItemData* CListCtrlEx::GetItemData(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return &rows_[static_cast<size_t>(row)].data;
}

MListItemData* CListCtrlEx::GetItemData(int row) {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return &rows_[static_cast<size_t>(row)].data;
}

bool CListCtrlEx::DeleteItem(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  rows_.erase(rows_.begin() + row);
  // Deleting the selected row clears the selection, and a selection below the deleted row moves up
  // by one.
  if (selected_ == row) selected_ = -1;
  else if (selected_ > row) --selected_;
  return true;
}

void CListCtrlEx::DeleteAllItems() {
  rows_.clear();
  selected_ = -1;
}

void CListCtrlEx::SetItemCountEx(int count) {
  // Only reserves room for the rows; the item count stays the same.
  if (count > 0) rows_.reserve(static_cast<size_t>(count));
}

namespace {

const std::string& TextOf(const std::vector<std::string>& texts, int col) {
  static const std::string kEmpty;
  // A negative col turns into a huge size_t here and so reads as the shared empty text.
  return static_cast<size_t>(col) < texts.size() ? texts[static_cast<size_t>(col)] : kEmpty;
}

template <typename T>
int Order(T x, T y) {
  return x < y ? -1 : x > y ? 1 : 0;
}

// Texts without regard to case, and byte for byte when that finds them equal.
int CompareTexts(const std::string& x, const std::string& y) {
  const int c = strcasecmp(x.c_str(), y.c_str());
  // Falls back to byte order so that texts differing only in case still get a fixed order: "ABC"
  // comes before "abc".
  return c != 0 ? c : x.compare(y);
}

}  // namespace

void CListCtrlEx::SortColumn(int col, bool ascending) {
  if (col < 0 || col >= GetColumnCount()) return;
  sortCol_ = col;
  sortAscending_ = ascending;
  // -1, 0 or 1 as row a sorts before, with or after row b by `col`.
  auto compare = [col](const Row& a, const Row& b) {
    // Compares keys in hundredths: 99.7999 gives 9980 and 99.71 gives 9971, matching the shown
    // order.
    if (col == kColRelevance) return Order(a.data.RelevanceKey, b.data.RelevanceKey);
    if (col == kColSize) return Order(a.data.SizeKey, b.data.SizeKey);
    return strcasecmp(TextOf(a.texts, col).c_str(), TextOf(b.texts, col).c_str());
  };
  // Rows equal in the column come in one order whatever order the database
  // gave them in: by folder, name and FileID, always ascending.
  auto tieBreak = [](const Row& a, const Row& b) {
    if (int c = CompareTexts(TextOf(a.texts, kColTieFolder), TextOf(b.texts, kColTieFolder))) return c < 0;
    if (int c = CompareTexts(TextOf(a.texts, kColTieName), TextOf(b.texts, kColTieName))) return c < 0;
    return a.data.FileID < b.data.FileID;
  };
  std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
    const int c = compare(a, b);
    // Descending reverses only the column comparison; ties still use the ascending tie break.
    if (c != 0) return ascending ? c < 0 : c > 0;
    return tieBreak(a, b);
  });
}

void CListCtrlEx::ReSort() {
  if (sortCol_ >= 0) SortColumn(sortCol_, sortAscending_);
}

// An out-of-range row clears the selection instead of keeping the old one.
void CListCtrlEx::SetSelectedItem(int row) { selected_ = (row >= 0 && row < GetItemCount()) ? row : -1; }
