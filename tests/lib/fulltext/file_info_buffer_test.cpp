// A folder's stored rows in memory: loading, container items, deleting what
// was not met again.
#include "IndexerFixture.h"
#include "fulltext/FileInfoBuffer.h"
#include "readers/FullTextTypes.h"

namespace indexertest {
namespace {

class FileInfoBufferTest : public IndexerTest {
 protected:
  // A stored item of a container file, as the container reader names it.
  int AddItem(const std::string& storedName, int externalId) {
    // The item is stored under Mail.pst's folder and extension. No file for the item exists on
    // disk.
    CFileObject file = FileOf("Mail.pst");
    CFileInfo info;
    info.FtsAppID = FTI_PST;
    info.ExternalID = externalId;
    // InsertFile fills info.FileID, which is returned. The stored name replaces the file's own
    // name.
    EXPECT_NE(indexer_.InsertFile(file, info, &storedName), nullptr);
    return info.FileID;
  }
};

TEST_P(FileInfoBufferTest, LoadsTheFolderByIdOrByTextAndOneNameOnly) {
  Write("a.txt", "alpha");
  Write("b.txt", "beta");
  const int a = IndexNew("a.txt", FTI_ASCII);
  IndexNew("b.txt", FTI_ASCII);
  AddItem("#inbox: hello> mail.pst", 7);

  CFileInfoBuffer buffer(&db_);
  ASSERT_TRUE(buffer.BufferFilesAtPath(files_, "", pathId_));
  // Three rows: two files and one container item. Only the item counts in GetItemCount.
  EXPECT_EQ(buffer.GetCount(), 3);
  EXPECT_EQ(buffer.GetItemCount(), 1);
  const CFileInfo* info = buffer.GetFileInfo("a.txt", 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FileID, a);
  EXPECT_EQ(info->FtsAppID, FTI_ASCII);
  // 5 is the length of "alpha".
  EXPECT_EQ(info->SizeBytes, 5);
  EXPECT_NE(buffer.GetFileInfo("#inbox: hello> mail.pst", 7), nullptr);
  // Lookups match on both name and external id, so a.txt under id 7 is not found.
  EXPECT_EQ(buffer.GetFileInfo("a.txt", 7), nullptr);

  // With a path id of -1, the folder is found by its text, and the name limits the load to that
  // one row. The count of 1 shows the earlier contents were replaced.
  ASSERT_TRUE(buffer.BufferFilesAtPath(files_, "b.txt", -1));
  EXPECT_EQ(buffer.GetCount(), 1);
  EXPECT_NE(buffer.GetFileInfo("b.txt", 0), nullptr);
}

TEST_P(FileInfoBufferTest, RemovingAContainerTakesOnlyItsOwnItems) {
  Write("Mail.pst", "x");
  IndexNew("Mail.pst", FTI_NONE);
  AddItem("#inbox: hello> mail.pst", 1);
  AddItem("#sent: re> hello> mail.pst", 2);
  AddItem("#inbox: other> other.pst", 3);
  CFileInfoBuffer buffer(&db_);
  ASSERT_TRUE(buffer.BufferFilesAtPath(files_, "", pathId_));
  ASSERT_EQ(buffer.GetCount(), 4);
  // true also takes the container's items. Their names end in "> mail.pst", in lower case,
  // although the file is "Mail.pst".
  EXPECT_TRUE(buffer.RemoveFileInfo("Mail.pst", 0, true));
  EXPECT_EQ(buffer.GetCount(), 1);
  EXPECT_NE(buffer.GetFileInfo("#inbox: other> other.pst", 3), nullptr);
}

TEST_P(FileInfoBufferTest, ContainerNamesHoldingAnglesKeepTheirItems) {
  // Items are named "#folder: subject> container"; a subject and a file
  // name may both hold ">", and one container's name may end like another's.
  struct Container {
    std::string file;
    std::vector<std::string> items;  // stored names
  };
  const std::vector<Container> containers = {
      {"a>b.pst", {"#inbox: one> a>b.pst", "#inbox: re> two> a>b.pst"}},
      {"b.pst", {"#inbox: three> b.pst"}},
      {"x> b.pst", {"#sent: four> x> b.pst", "#sent: > x> b.pst"}},
      {"Mail.pst", {"#inbox: five> mail.pst"}},
  };
  int externalId = 0;
  for (const Container& c : containers) {
    Write(c.file, "x");
    IndexNew(c.file, FTI_NONE);
    for (const std::string& item : c.items) {
      CFileObject file = FileOf(c.file);
      CFileInfo info;
      info.FtsAppID = FTI_PST;
      // Each item gets a distinct external id across all containers.
      info.ExternalID = ++externalId;
      ASSERT_NE(indexer_.InsertFile(file, info, &item), nullptr);
    }
  }
  for (const Container& c : containers) {
    // A fresh buffer per container, so each removal is checked against the full folder.
    CFileInfoBuffer buffer(&db_);
    ASSERT_TRUE(buffer.BufferFilesAtPath(files_, "", pathId_));
    const int before = buffer.GetCount();
    EXPECT_TRUE(buffer.RemoveFileInfo(c.file, 0, true)) << c.file;
    // The count falls by the container itself plus exactly its own items.
    EXPECT_EQ(buffer.GetCount(), before - 1 - static_cast<int>(c.items.size())) << c.file;
    for (const auto& [key, info] : buffer.Files())
      for (const std::string& item : c.items) EXPECT_NE(key.rfind(item + "<", 0), 0u) << c.file << ": " << key;
  }
}

TEST_P(FileInfoBufferTest, RowsNotMetAgainAreDeleted) {
  Write("keep.txt", "alpha");
  Write("gone1.txt", "beta");
  Write("gone2.txt", "gamma");
  const int keep = IndexNew("keep.txt", FTI_ASCII);
  IndexNew("gone1.txt", FTI_ASCII);
  IndexNew("gone2.txt", FTI_ASCII);
  CFileInfoBuffer buffer(&db_);
  ASSERT_TRUE(buffer.BufferFilesAtPath(files_, "", pathId_));
  // Taking keep.txt out of the buffer marks it as met. false leaves container items alone.
  buffer.RemoveFileInfo("keep.txt", 0, false);
  int deleted = 0;
  // Everything still in the buffer is deleted from the database, and `deleted` receives the count.
  buffer.DeleteRemaining(indexer_, deleted);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(buffer.GetCount(), 0);
  EXPECT_EQ(db_.QueryRowCt("Uri"), 1);
  EXPECT_EQ(Int("SELECT FileID FROM Uri"), keep);
  if (IsSqlite()) {
    // The embedded engine removes the counts with the rows.
    EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM ftsWordCount_b WHERE FileID<>%d", keep)), 0);
  }
}

LW_BOTH_ENGINES(FileInfoBufferTest);

}  // namespace
}  // namespace indexertest
