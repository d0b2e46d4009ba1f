// CTreeListCtrl: a tree of rows with several text columns, the model behind
// the duplicate finder's results. The terminal prints it as an indented
// table; a desktop tree view shows the same rows. Items are owned by the
// tree and addressed by pointer (HTREEITEM), as a tree view's handles are:
// a pointer stays valid until its item (or an ancestor) is deleted.
//
//   CTreeListCtrl tree;
//   tree.AddCol("File", LVCFMT_LEFT, 300);
//   HTREEITEM group = tree.InsertItem("report.pdf");
//   tree.SetItemText(group, "120.00 KB", 1);
//   tree.InsertItem_Expand("/home/me/report.pdf", group);
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CTreeListItem;
using HTREEITEM = CTreeListItem*;

// Column alignment.
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
// Expand codes.
enum : int { TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3 };
// SelectItem flags.
enum : int { TVGN_CARET = 9 };

struct CTreeListColumn {
  std::string title;
  int format = LVCFMT_LEFT;
  int width = 0;
};

class CTreeListItem {
 public:
  // The text of column `col` ("" past the texts set).
  const std::string& GetText(int col = 0) const;
  void SetText(const std::string& text, int col);
  // Shows (true) or hides the children.
  void Expand(bool expand = true) { expanded_ = expand; }
  bool IsExpanded() const { return expanded_; }
  HTREEITEM GetParent() const { return parent_; }
  const std::vector<std::unique_ptr<CTreeListItem>>& Children() const { return children_; }
  // Depth below the root: 0 for a top-level row.
  int Depth() const;

 private:
  friend class CTreeListCtrl;
  std::vector<std::string> texts_;
  CTreeListItem* parent_ = nullptr;
  std::vector<std::unique_ptr<CTreeListItem>> children_;
  bool expanded_ = false;
};

class CTreeListCtrl {
 public:
  // The root and insert-position markers: pass them as the parent or the
  // insert-after item.
  static const HTREEITEM TVI_ROOT;
  static const HTREEITEM TVI_FIRST;
  static const HTREEITEM TVI_LAST;

  CTreeListCtrl();
  ~CTreeListCtrl();
  CTreeListCtrl(const CTreeListCtrl&) = delete;
  CTreeListCtrl& operator=(const CTreeListCtrl&) = delete;

  // Style bits kept for the view; returns the previous style.
  unsigned SetStyle(unsigned style);
  unsigned GetStyle() const { return style_; }

  int AddCol(const std::string& title, int format = LVCFMT_LEFT, int width = 100);
  bool SetColumnWidth(int col, int width);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  const CTreeListColumn& GetColumn(int col) const { return columns_.at(col); }

  // A new row with `text` in its first column, under `parent`, after
  // `after` (TVI_LAST, TVI_FIRST, or a child of `parent`; an item that is
  // not one of its children appends). Null when `parent` is not an item of
  // this tree.
  HTREEITEM InsertItem(const std::string& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  // The same, and the parent is expanded.
  HTREEITEM InsertItem_Expand(const std::string& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);

  bool SetItemText(HTREEITEM item, const std::string& text, int col = 0);
  std::string GetItemText(HTREEITEM item, int col = 0) const;

  // The first top-level row (null when empty).
  HTREEITEM GetRootItem() const;
  // The first child of `item` (TVI_ROOT: the first top-level row).
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  // Rows as shown: top-level rows and the children of expanded rows, in
  // order. GetTreeListItem(index) is the row at that index (null past the end).
  std::vector<HTREEITEM> VisibleItems() const;
  HTREEITEM GetTreeListItem(int index) const;
  // Every row, depth first.
  std::vector<HTREEITEM> AllItems() const;
  int GetCount() const { return count_; }

  HTREEITEM GetSelectedItem() const { return selected_; }
  bool SelectItem(HTREEITEM item, int flags = TVGN_CARET);
  // TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE; TVI_ROOT expands the top level.
  bool Expand(HTREEITEM item, int code);
  bool IsRootExpanded() const { return root_->expanded_; }

  // Removes the row and its children.
  bool DeleteItem(HTREEITEM item);
  void DeleteAllItems();

 private:
  CTreeListItem* DoResolve(HTREEITEM item) const;
  bool DoContains(const CTreeListItem* item) const;
  static int CountBelow(const CTreeListItem* item);

  std::unique_ptr<CTreeListItem> root_;
  std::vector<CTreeListColumn> columns_;
  HTREEITEM selected_ = nullptr;
  unsigned style_ = 0;
  int count_ = 0;
};
