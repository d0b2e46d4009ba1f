// The list model without a database: sorting, the relevance scale, the
// size and extension texts, the row cache's records and the load-screen
// message.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "resultlist/ListCtrlDb2.h"

namespace {

MListItemData Data(int fileId, int relevanceKey, int64_t sizeKey = 0) {
  MListItemData d;
  d.FileID = fileId;
  d.RelevanceKey = relevanceKey;
  d.SizeKey = sizeKey;
  return d;
}

TEST(ListModel, SortsByKeysAndByTextWithoutCase) {
  MListCtrlDb2 list;
  list.AppendItem({"a", "", "/b/", "2 KB"}, Data(1, 500, 2));
  list.AppendItem({"b", "", "/A/", "10 KB"}, Data(2, 1000, 10));
  list.AppendItem({"c", "", "/a/", "1 KB"}, Data(3, 500, 1));
  list.SortColumn(MListCtrlDb2::kColRelevance, false);
  EXPECT_EQ(list.GetItemData(0)->FileID, 2);
  EXPECT_EQ(list.GetItemData(1)->FileID, 3);  // equal keys: by folder
  EXPECT_EQ(list.GetItemData(2)->FileID, 1);
  list.SortColumn(MListCtrlDb2::kColLocation, true);
  EXPECT_EQ(list.GetItemData(0)->FileID, 2);  // "/A/" and "/a/" are equal, then byte for byte
  EXPECT_EQ(list.GetItemData(1)->FileID, 3);
  EXPECT_EQ(list.GetItemData(2)->FileID, 1);
  list.SortColumn(MListCtrlDb2::kColSize, true);  // by SizeKB, not by text
  EXPECT_EQ(list.GetItemData(0)->FileID, 3);
  EXPECT_EQ(list.GetItemData(2)->FileID, 2);
  EXPECT_EQ(list.GetSortColumn(), MListCtrlDb2::kColSize);
}

TEST(ListModel, EqualRowsSortInOneOrderWhateverTheirLoadOrder) {
  // Rows as an engine may hand them over in any order: equal relevance and
  // equal folders are ordered by folder, name (any case, then byte for
  // byte) and FileID.
  const std::vector<std::vector<std::string>> texts = {
      {"b.txt", "", "/x/"}, {"a.txt", "", "/y/"}, {"B.txt", "", "/x/"}, {"a.txt", "", "/x/"}, {"a.txt", "", "/x/"}};
  const std::vector<int> fileIds = {1, 2, 3, 4, 5};
  std::vector<std::vector<int>> orders;
  for (const std::vector<int>& load : {std::vector<int>{0, 1, 2, 3, 4}, std::vector<int>{4, 3, 2, 1, 0},
                                      std::vector<int>{2, 4, 0, 3, 1}}) {
    for (int col : {MListCtrlDb2::kColRelevance, MListCtrlDb2::kColLocation}) {
      MListCtrlDb2 list;
      for (int i : load) list.AppendItem(texts[static_cast<size_t>(i)], Data(fileIds[static_cast<size_t>(i)], 500));
      list.SortColumn(col, col == MListCtrlDb2::kColLocation);
      std::vector<int> order;
      for (int r = 0; r < list.GetItemCount(); ++r) order.push_back(list.GetItemData(r)->FileID);
      EXPECT_EQ(order, (std::vector<int>{4, 5, 3, 1, 2})) << col;
    }
  }
}

// The search results are ranked by their own sort, which must put rows in
// the order the list's sort by the same column would: by relevance key or
// folder, ties by folder, name and FileID, whatever the load order.
TEST(SearchResults, SortInTheListsOrderWhateverTheLoadOrder) {
  struct Row {
    int fileId;
    const char* name;
    const char* folder;
    int relevanceKey;
  };
  const std::vector<Row> rows = {
      {1, "b.txt", "/x/", 500}, {2, "a.txt", "/y/", 500}, {3, "B.txt", "/x/", 500}, {4, "a.txt", "/x/", 500},
      {5, "a.txt", "/x/", 500}, {6, "z", "/A/", 700},     {7, "z", "/a/", 100}};
  struct Case {
    eResultSort by;
    int listCol;
    bool ascending;
  };
  for (const Case& c : {Case{eResultSort::kByRelevance, MListCtrlDb2::kColRelevance, false},
                        Case{eResultSort::kByLocation, MListCtrlDb2::kColLocation, true}}) {
    for (const std::vector<int>& load : {std::vector<int>{0, 1, 2, 3, 4, 5, 6}, std::vector<int>{6, 5, 4, 3, 2, 1, 0},
                                        std::vector<int>{2, 6, 4, 0, 5, 3, 1}}) {
      CSearchResults results;
      MListCtrlDb2 list;
      for (int i : load) {
        const Row& r = rows[static_cast<size_t>(i)];
        SearchResultRow row;
        row.FileID = r.fileId;
        row.Name = r.name;
        row.Folder = r.folder;
        row.RelevanceKey = r.relevanceKey;
        results.Append(row);
        list.AppendItem({r.name, "", r.folder}, Data(r.fileId, r.relevanceKey));
      }
      results.Sort(c.by);
      list.SortColumn(c.listCol, c.ascending);
      std::vector<int> sorted, shown;
      for (const SearchResultRow& r : results.Rows()) sorted.push_back(r.FileID);
      for (int r = 0; r < list.GetItemCount(); ++r) shown.push_back(list.GetItemData(r)->FileID);
      EXPECT_EQ(sorted, shown) << c.listCol;
    }
  }
}

TEST(ListModel, SelectionFollowsDeletedRows) {
  MListCtrlDb2 list;
  for (int i = 0; i < 3; ++i) list.AppendItem({"x"}, Data(i, 0));
  list.SetSelectedItem(2);
  list.DeleteItem(0);
  EXPECT_EQ(list.GetSelectedItem(), 1);
  list.DeleteItem(1);
  EXPECT_EQ(list.GetSelectedItem(), -1);
  EXPECT_FALSE(list.DeleteItem(5));
}

TEST(ListModel, NormaliseScalesToTheBestRowAndClampsSmallValues) {
  MListCtrlDb2 list;
  for (int i = 0; i < 3; ++i) {
    SearchResultRow row;
    row.FileID = i;
    row.Name = "x";
    list.Results().Append(row);
  }
  CDoubleArray densities{10.0, 0.0, 0.00001};
  std::vector<int> recencies{1, 1, 1};
  // Raw: 70 + 30, 0 + 30, ~0 + 30 -> 100, 30, 30.
  EXPECT_FALSE(list._Lookwise_NormalizeScore(10.0, 1, &densities, recencies));
  list.ShowResults();
  EXPECT_EQ(list.GetItemText(0, 1), "100.00%");
  EXPECT_EQ(list.GetItemText(1, 1), "30.00%");
  EXPECT_EQ(list.GetItemData(1)->RelevanceKey, 3000);

  // Recency counts alone when the densities are not one per row; a tiny
  // share shows as 0.01.
  CDoubleArray few{1.0};
  std::vector<int> recent{100000, 1, 100000};
  EXPECT_FALSE(list._Lookwise_NormalizeScore(1.0, 100000, &few, recent));
  list.ShowResults();
  EXPECT_EQ(list.GetItemText(0, 1), "100.00%");
  EXPECT_EQ(list.GetItemText(1, 1), "0.01%");
  EXPECT_DOUBLE_EQ(few[1], 0.01);

  // Nothing tells the rows apart: all are equal (and none is divided by 0).
  CDoubleArray zeros{0.0, 0.0, 0.0};
  EXPECT_TRUE(list._Lookwise_NormalizeScore(0.0, 0, &zeros, {0, 0, 0}));
  list.ShowResults();
  EXPECT_EQ(list.GetItemText(2, 1), "100.00%");
}

TEST(ListModel, SizeAndExtensionTexts) {
  struct {
    int64_t kb;
    const char* text;
  } sizes[] = {{0, "0 KB"}, {999, "999 KB"}, {1000, "1,000 KB"}, {1234567, "1,234,567 KB"}};
  for (auto& s : sizes) EXPECT_EQ(MListCtrlDb2::FormatSizeKB(s.kb), s.text);
  struct {
    const char* name;
    const char* ext;
  } exts[] = {{"a.PDF", ".PDF"}, {"archive.tar.gz", ".gz"}, {"notes", ""}, {".bashrc", ".bashrc"}, {"end.", "."}};
  for (auto& e : exts) EXPECT_EQ(MListCtrlDb2::ExtensionOf(e.name), e.ext);
}

TEST(ListModel, CacheKeepsBlockAndSingleRecords) {
  CCacheMgr cache;
  CCacheFile* block = cache.Alloc_Bulk(2);
  block[0].FileID = 5;
  block[0].Name = "five";
  block[1].FileID = 6;
  CCacheFile* one = cache.Alloc();
  one->FileID = 7;
  for (CCacheFile* r : {&block[0], &block[1], one}) cache.Add(r);
  EXPECT_EQ(cache.GetCount(), 3);
  ASSERT_NE(cache.Lookup(5), nullptr);
  EXPECT_EQ(cache.Lookup(5)->Name, "five");
  EXPECT_EQ(cache.Lookup(8), nullptr);
  CCacheFile copy = *cache.Lookup(5);
  EXPECT_EQ(copy.Name, "five");
  cache.Empty();
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_EQ(cache.Alloc_Bulk(0), nullptr);
}

TEST(ListModel, SafeLoadScreenPostsToTheMainWindow) {
  MListCtrlDb2 list;
  EXPECT_FALSE(list.Safe_LoadScreen(4));
  platform::MessageLoop loop;
  list.SetMainWindow(&loop);
  EXPECT_TRUE(list.Safe_LoadScreen(4));
  platform::Message msg;
  ASSERT_TRUE(loop.GetMessage(&msg, std::chrono::milliseconds(1000)));
  EXPECT_EQ(msg.id, MListCtrlDb2::kMsgLoadScreen);
  EXPECT_EQ(msg.wParam, 4);
  EXPECT_EQ(msg.lParam, 1);
}

}  // namespace
