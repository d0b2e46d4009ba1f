// The tree of rows behind CTreeListCtrl.
#include "controls/TreeListCtrl.h"

#include <algorithm>
#include <functional>

namespace {

// Distinct addresses that no real item has.
CTreeListItem g_rootMarker;
CTreeListItem g_firstMarker;
CTreeListItem g_lastMarker;

}  // namespace

// Only the markers' addresses matter: DoContains rejects all three, and DoResolve maps TVI_ROOT to
// the hidden root.
const HTREEITEM CTreeListCtrl::TVI_ROOT = &g_rootMarker;
const HTREEITEM CTreeListCtrl::TVI_FIRST = &g_firstMarker;
const HTREEITEM CTreeListCtrl::TVI_LAST = &g_lastMarker;

const std::string& CTreeListItem::GetText(int col) const {
  static const std::string kEmpty;
  // A column out of range, negative included, gives a reference to one shared empty string that
  // lives as long as the program.
  if (col < 0 || col >= static_cast<int>(texts_.size())) return kEmpty;
  return texts_[col];
}

void CTreeListItem::SetText(const std::string& text, int col) {
  if (col < 0) return;
  // Grows the text list as needed and leaves the skipped columns empty; SetText(t, 3) on an item
  // with one text gives four texts.
  if (col >= static_cast<int>(texts_.size())) texts_.resize(col + 1);
  texts_[col] = text;
}

int CTreeListItem::Depth() const {
  int depth = -1;
  // Counting starts at -1 so that the hidden root is not counted: a top-level row has only the
  // root above it and gets 0.
  for (const CTreeListItem* p = parent_; p; p = p->parent_) ++depth;
  return depth;
}

// root_ is an invisible item that holds the top-level rows; it is never handed out as a row.
CTreeListCtrl::CTreeListCtrl() : root_(std::make_unique<CTreeListItem>()) {}
CTreeListCtrl::~CTreeListCtrl() = default;

unsigned CTreeListCtrl::SetStyle(unsigned style) {
  unsigned old = style_;
  style_ = style;
  return old;
}

int CTreeListCtrl::AddCol(const std::string& title, int format, int width) {
  columns_.push_back({title, format, width});
  return static_cast<int>(columns_.size()) - 1;
}

bool CTreeListCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= GetColumnCount()) return false;
  columns_[col].width = width;
  return true;
}

CTreeListItem* CTreeListCtrl::DoResolve(HTREEITEM item) const {
  // Null and TVI_ROOT both mean the hidden root; any other handle must be a live item of this
  // tree, or null is returned.
  if (item == TVI_ROOT || item == nullptr) return root_.get();
  return DoContains(item) ? item : nullptr;
}

bool CTreeListCtrl::DoContains(const CTreeListItem* item) const {
  if (!item || item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST) return false;
  const CTreeListItem* p = item;
  while (p->parent_) p = p->parent_;
  // The climb reads parent pointers, so the handle must still be live. An item of another tree
  // ends at that tree's root and is refused, and the root itself is excluded so that it cannot be
  // edited or deleted through a handle.
  return p == root_.get() && item != root_.get();
}

HTREEITEM CTreeListCtrl::InsertItem(const std::string& text, HTREEITEM parent, HTREEITEM after) {
  CTreeListItem* owner = DoResolve(parent);
  if (!owner) return nullptr;
  auto item = std::make_unique<CTreeListItem>();
  item->parent_ = owner;
  item->SetText(text, 0);
  CTreeListItem* raw = item.get();
  auto& kids = owner->children_;
  if (after == TVI_FIRST) {
    kids.insert(kids.begin(), std::move(item));
  } else {
    // TVI_LAST, and any handle that is not among these children, falls through to push_back and
    // appends.
    auto it = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == after; });
    if (it == kids.end())
      kids.push_back(std::move(item));
    else
      kids.insert(it + 1, std::move(item));
  }
  // count_ counts every row at every depth, not only the top-level ones.
  ++count_;
  return raw;
}

HTREEITEM CTreeListCtrl::InsertItem_Expand(const std::string& text, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM item = InsertItem(text, parent, after);
  // The parent is expanded, not the new row; with TVI_ROOT this sets the flag that IsRootExpanded
  // reports.
  if (item) DoResolve(parent)->expanded_ = true;
  return item;
}

bool CTreeListCtrl::SetItemText(HTREEITEM item, const std::string& text, int col) {
  if (!DoContains(item) || col < 0) return false;
  item->SetText(text, col);
  return true;
}

std::string CTreeListCtrl::GetItemText(HTREEITEM item, int col) const {
  return DoContains(item) ? item->GetText(col) : std::string();
}

HTREEITEM CTreeListCtrl::GetRootItem() const { return GetChildItem(TVI_ROOT); }

HTREEITEM CTreeListCtrl::GetChildItem(HTREEITEM item) const {
  CTreeListItem* owner = DoResolve(item);
  if (!owner || owner->children_.empty()) return nullptr;
  return owner->children_.front().get();
}

HTREEITEM CTreeListCtrl::GetNextSiblingItem(HTREEITEM item) const {
  if (!DoContains(item)) return nullptr;
  // A linear search through the siblings; the last child gives null.
  const auto& kids = item->parent_->children_;
  for (size_t i = 0; i + 1 < kids.size(); ++i)
    if (kids[i].get() == item) return kids[i + 1].get();
  return nullptr;
}

HTREEITEM CTreeListCtrl::GetParentItem(HTREEITEM item) const {
  // Top-level rows report no parent, since their real parent is the hidden root.
  if (!DoContains(item) || item->parent_ == root_.get()) return nullptr;
  return item->parent_;
}

std::vector<HTREEITEM> CTreeListCtrl::VisibleItems() const {
  std::vector<HTREEITEM> out;
  // std::function lets the lambda call itself. Each row is listed before its children (pre-order),
  // and only expanded rows are descended into; the root's own flag is not consulted.
  std::function<void(const CTreeListItem*)> walk = [&](const CTreeListItem* owner) {
    for (const auto& k : owner->children_) {
      out.push_back(k.get());
      if (k->expanded_) walk(k.get());
    }
  };
  walk(root_.get());
  return out;
}

std::vector<HTREEITEM> CTreeListCtrl::AllItems() const {
  std::vector<HTREEITEM> out;
  std::function<void(const CTreeListItem*)> walk = [&](const CTreeListItem* owner) {
    for (const auto& k : owner->children_) {
      out.push_back(k.get());
      walk(k.get());
    }
  };
  walk(root_.get());
  return out;
}

HTREEITEM CTreeListCtrl::GetTreeListItem(int index) const {
  // The whole visible list is rebuilt on every call, so walking rows by index costs O(n) per row.
  std::vector<HTREEITEM> rows = VisibleItems();
  if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
  return rows[index];
}

bool CTreeListCtrl::SelectItem(HTREEITEM item, int) {
  // Null is accepted and clears the selection; a handle of another tree is refused and leaves the
  // selection unchanged.
  if (item != nullptr && !DoContains(item)) return false;
  selected_ = item;
  return true;
}

bool CTreeListCtrl::Expand(HTREEITEM item, int code) {
  CTreeListItem* target = DoResolve(item);
  if (!target) return false;
  switch (code) {
    case TVE_EXPAND: target->expanded_ = true; break;
    case TVE_COLLAPSE: target->expanded_ = false; break;
    case TVE_TOGGLE: target->expanded_ = !target->expanded_; break;
    // Any other code returns false and leaves the flag unchanged.
    default: return false;
  }
  return true;
}

int CTreeListCtrl::CountBelow(const CTreeListItem* item) {
  int n = 0;
  // Counts every descendant recursively, the item itself excluded.
  for (const auto& k : item->children_) n += 1 + CountBelow(k.get());
  return n;
}

bool CTreeListCtrl::DeleteItem(HTREEITEM item) {
  if (!DoContains(item)) return false;
  // The selection goes when it is the item or lies below it.
  for (const CTreeListItem* p = selected_; p; p = p->parent_)
    if (p == item) {
      selected_ = nullptr;
      break;
    }
  // The count is taken before the erase, because the erase frees the item and its whole subtree.
  count_ -= 1 + CountBelow(item);
  auto& kids = item->parent_->children_;
  // DoContains proved the item is one of its parent's children, so find_if cannot return end here.
  kids.erase(std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == item; }));
  return true;
}

void CTreeListCtrl::DeleteAllItems() {
  // Frees every item and leaves only the root; the columns, the style and the root's expanded flag
  // are kept.
  root_->children_.clear();
  selected_ = nullptr;
  count_ = 0;
}
