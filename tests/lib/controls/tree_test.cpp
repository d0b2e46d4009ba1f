// The tree-list model: where rows go, which rows show, and what deleting
// does to the count and the selection.
#include <gtest/gtest.h>

#include "controls/TreeListCtrl.h"

namespace {

// Maps each row to its column-0 text so that row order can be compared as plain strings.
std::vector<std::string> Texts(const std::vector<HTREEITEM>& rows) {
  std::vector<std::string> out;
  for (HTREEITEM r : rows) out.push_back(r->GetText(0));
  return out;
}

TEST(TreeListCtrl, InsertPositionsAndVisibleRows) {
  CTreeListCtrl tree;
  HTREEITEM b = tree.InsertItem("b");
  // TVI_FIRST puts "a" ahead of the already inserted "b", which is why GetRootItem returns a.
  HTREEITEM a = tree.InsertItem("a", CTreeListCtrl::TVI_ROOT, CTreeListCtrl::TVI_FIRST);
  // With b as the third argument, c lands right after b among the root items, giving a, b, c.
  HTREEITEM c = tree.InsertItem("c", CTreeListCtrl::TVI_ROOT, b);
  tree.InsertItem("b1", b);                    // b stays collapsed
  tree.InsertItem_Expand("c1", c);             // c is expanded by its child
  tree.InsertItem("c0", c, CTreeListCtrl::TVI_FIRST);
  EXPECT_EQ(tree.GetCount(), 6);
  // VisibleItems skips b1 because b is collapsed, while AllItems walks every row depth-first in
  // sibling order.
  EXPECT_EQ(Texts(tree.VisibleItems()), (std::vector<std::string>{"a", "b", "c", "c0", "c1"}));
  EXPECT_EQ(Texts(tree.AllItems()), (std::vector<std::string>{"a", "b", "b1", "c", "c0", "c1"}));
  EXPECT_EQ(tree.GetRootItem(), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetChildItem(c)->GetText(), "c0");
  EXPECT_EQ(tree.GetParentItem(tree.GetChildItem(c)), c);
  EXPECT_EQ(tree.GetParentItem(a), nullptr);
  // GetTreeListItem indexes visible rows (a=0, b=1, c=2, c0=3, c1=4), so index 5 is past the five
  // visible rows even though six items exist.
  EXPECT_EQ(tree.GetTreeListItem(3)->GetText(), "c0");
  EXPECT_EQ(tree.GetTreeListItem(5), nullptr);
  EXPECT_EQ(tree.GetChildItem(c)->Depth(), 1);

  // TVE_TOGGLE opens the collapsed b so b1 shows, and collapsing c hides both of its children.
  ASSERT_TRUE(tree.Expand(b, TVE_TOGGLE));
  ASSERT_TRUE(tree.Expand(c, TVE_COLLAPSE));
  EXPECT_EQ(Texts(tree.VisibleItems()), (std::vector<std::string>{"a", "b", "b1", "c"}));
}

TEST(TreeListCtrl, ColumnsAndTexts) {
  CTreeListCtrl tree;
  // AddCol returns the index of the new column, counting from 0.
  EXPECT_EQ(tree.AddCol("File"), 0);
  EXPECT_EQ(tree.AddCol("Size", LVCFMT_RIGHT, 80), 1);
  EXPECT_EQ(tree.GetColumnCount(), 2);
  EXPECT_TRUE(tree.SetColumnWidth(1, 90));
  // Index 2 is past the two columns, so the width change is refused.
  EXPECT_FALSE(tree.SetColumnWidth(2, 90));
  EXPECT_EQ(tree.GetColumn(1).width, 90);
  // SetStyle returns the previous style: 0 on a new tree, then the 7 just set.
  EXPECT_EQ(tree.SetStyle(7), 0u);
  EXPECT_EQ(tree.SetStyle(1), 7u);

  HTREEITEM row = tree.InsertItem("x.bin");
  EXPECT_TRUE(tree.SetItemText(row, "10.00 KB", 1));
  // Text may go to column 4 although only two columns exist; the unset column 3 reads back empty.
  EXPECT_TRUE(tree.SetItemText(row, "far", 4));
  EXPECT_EQ(tree.GetItemText(row, 1), "10.00 KB");
  EXPECT_EQ(tree.GetItemText(row, 3), "");
  EXPECT_EQ(row->GetText(4), "far");

  // An item of another tree is not one of this tree's.
  CTreeListCtrl other;
  HTREEITEM foreign = other.InsertItem("y");
  EXPECT_FALSE(tree.SetItemText(foreign, "z"));
  EXPECT_EQ(tree.InsertItem("child", foreign), nullptr);
  EXPECT_FALSE(tree.DeleteItem(foreign));
  EXPECT_FALSE(tree.SelectItem(foreign));
}

TEST(TreeListCtrl, DeletingRowsKeepsCountAndSelectionRight) {
  CTreeListCtrl tree;
  HTREEITEM g1 = tree.InsertItem("g1");
  HTREEITEM c1 = tree.InsertItem_Expand("c1", g1);
  tree.InsertItem_Expand("c2", g1);
  HTREEITEM g2 = tree.InsertItem("g2");
  ASSERT_TRUE(tree.SelectItem(c1));
  EXPECT_EQ(tree.GetSelectedItem(), c1);

  // Removing g1 takes c1 and c2 with it, so the count goes from 4 to 1, and the selection on c1 is
  // cleared.
  ASSERT_TRUE(tree.DeleteItem(g1));  // and its two children
  EXPECT_EQ(tree.GetCount(), 1);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetRootItem(), g2);

  ASSERT_TRUE(tree.SelectItem(g2));
  tree.DeleteAllItems();
  EXPECT_EQ(tree.GetCount(), 0);
  EXPECT_EQ(tree.GetRootItem(), nullptr);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  // The root can be expanded even when the tree holds no items.
  EXPECT_TRUE(tree.Expand(CTreeListCtrl::TVI_ROOT, TVE_EXPAND));
  EXPECT_TRUE(tree.IsRootExpanded());
}

}  // namespace
