// Outlook data files through the indexer, on both engines: every message a
// Uri row of its own with its words, a second pass over an unchanged file
// that writes nothing, changed and vanished messages, one message for the
// viewer, and a damaged file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PstFixture.h"
#include "common/IndexerDbTest.h"
#include "db/AdoDb.h"
#include "db/Schema.h"
#include "fulltext/FileInfoBuffer.h"
#include "fulltext/FullTextIndexer.h"
#include "fulltext/PstIndexer.h"
#include "log/LogMgr.h"
#include "platform/Registry.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace {

using psttest::EnronPst;

struct UriRow {
  int fileId = 0;
  std::string name;
  int externalId = 0;
  long long modN = 0;
  int ftsAppId = 0;
  bool operator==(const UriRow& o) const {
    return fileId == o.fileId && name == o.name && externalId == o.externalId && modN == o.modN &&
           ftsAppId == o.ftsAppId;
  }
};

class PstIndexTest : public testdb::IndexerDbTest {
 protected:
  void SetUp() override {
    IndexerDbTest::SetUp();
    if (HasFatalFailure()) return;
    messages_ = psttest::ReadAll(EnronPst());
    ASSERT_EQ(messages_.size(), 71u);
  }

  int IdOf(const std::string& sql, const std::string& value, const std::string& insert) {
    int id = 0;
    db_.Prep_Set_s(255, value);
    if (db_.QueryOneInt(sql, id, Report::kSilent)) return id;
    db_.Prep_Set_s(255, value);
    EXPECT_TRUE(db_.Exec_NoRowCt(insert));
    EXPECT_TRUE(db_.QueryIdentity(id));
    return id;
  }

  // The data file as the folder walk finds it.
  CFileObject FileOf(const std::string& path) {
    CFileObject f;
    const size_t slash = path.rfind('/');
    f.folder = path.substr(0, slash + 1);
    f.name = path.substr(slash + 1);
    f.ext = ".pst";
    f.ExtID = IdOf("SELECT ExtID FROM Extension WHERE ExtText=?", ".pst",
                   "INSERT INTO Extension(ExtText,FtsAppID)VALUES(?,1100)");
    f.PathID = IdOf("SELECT PathID FROM Path WHERE Path=?", f.folder, "INSERT INTO Path(Path)VALUES(?)");
    return f;
  }

  // Indexes the data file as the walk does: as new (`fileId` -1) or as a
  // changed file with its stored counts loaded first; then the deferred
  // rows are written. Returns the files-inserted count.
  int IndexPst(const std::string& path, CFileInfoBuffer* buffer, int fileId, bool* opened = nullptr) {
    CFileObject file = FileOf(path);
    CFileInfo info;
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    info.SizeBytes = static_cast<int>(st.st_size);
    info.SizeKB = static_cast<int>(st.st_size / 1024);
    info.ModN = CFileTimeConvert::ToFT(st.st_mtim);
    info.FtsAppID = FTI_PST;
    info.FileID = fileId;
    if (fileId > 0) {
      EXPECT_TRUE(indexer_.CacheWordsForFile(fileId));
    }
    int inserted = 0;
    bool wasOpened = false;
    EXPECT_TRUE(indexer_.FullTextIndex(file, info, inserted, buffer, wasOpened, false));
    indexer_.GetIo().ApplyAll(nullptr);
    if (opened) *opened = wasOpened;
    return inserted;
  }

  // The stored rows of a folder, as the walk loads them.
  std::unique_ptr<CFileInfoBuffer> BufferOf(const std::string& path) {
    auto buffer = std::make_unique<CFileInfoBuffer>(&db_);
    CFileObject file = FileOf(path);
    EXPECT_TRUE(buffer->BufferFilesAtPath(file.folder, "", file.PathID));
    return buffer;
  }

  // Every Uri row, by ExternalID.
  std::map<int, UriRow> UriRows() {
    std::map<int, UriRow> out;
    MAdoRec rs;
    EXPECT_TRUE(db_.OpenRec("SELECT FileID,UriExtText,ExternalID,ModN,FtsAppID FROM Uri", rs, Report::kSilent));
    for (; !rs.IsEOF(); rs.GoNext()) {
      UriRow r{rs.Get_i(0, -1), rs.Get_s(1), rs.Get_i(2, -1), static_cast<long long>(rs.Get_i64(3, -1)),
               rs.Get_i(4, -1)};
      EXPECT_EQ(out.count(r.externalId), 0u) << "ExternalID " << r.externalId << " stored twice";
      out[r.externalId] = r;
    }
    return out;
  }

  // ExternalIDs of the rows that hold `word`.
  std::set<int> RowsWithWord(const std::string& word) {
    std::set<int> out;
    MAdoRec rs;
    db_.Prep_Set_s(48, word);
    const std::string sql = StrFormat(
        "SELECT U.ExternalID FROM ftsWordCount_%c C,FtsWord W,Uri U WHERE W.WordText=? AND C.WordID=W.WordID AND "
        "U.FileID=C.FileID",
        schema::PartitionOf(word));
    EXPECT_TRUE(db_.Prep_Query(sql, rs, Report::kSilent)) << sql;
    for (; !rs.IsEOF(); rs.GoNext()) out.insert(rs.Get_i(0, -1));
    return out;
  }

  // Count rows and their use counts over all partitions.
  std::pair<int, long long> CountTotals() {
    int rows = 0;
    long long uses = 0;
    for (const char* p = schema::kPartitionChars; *p; ++p) {
      MAdoRec rs;
      EXPECT_TRUE(db_.OpenRec(StrFormat("SELECT COUNT(*),SUM(UseCt) FROM ftsWordCount_%c", *p), rs, Report::kSilent));
      rows += rs.Get_i(0, 0);
      uses += rs.Get_i64(1, 0);
    }
    return {rows, uses};
  }

  // The log written since the last call.
  std::string NewLog() {
    log_.Flush();
    const std::string all = testdb::ReadFile(log_.GetLogFile());
    std::string fresh = all.size() > logSeen_ ? all.substr(logSeen_) : std::string();
    logSeen_ = all.size();
    return fresh;
  }

  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  }

  std::vector<PstMessage> messages_;
  size_t logSeen_ = 0;
};

TEST_P(PstIndexTest, EveryMessageBecomesARowOfItsOwn) {
  auto buffer = BufferOf(EnronPst());
  bool opened = false;
  EXPECT_EQ(IndexPst(EnronPst(), buffer.get(), -1, &opened), 72);  // the messages and the file
  EXPECT_TRUE(opened);

  std::map<int, UriRow> rows = UriRows();
  ASSERT_EQ(rows.size(), 72u);
  EXPECT_EQ(rows[0].name, "enron.pst");
  EXPECT_EQ(rows[0].ftsAppId, FTI_PST);
  for (const PstMessage& m : messages_) {
    const UriRow& r = rows[static_cast<int>(m.id)];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.name, CPstIndexer::StoredName(m, "enron.pst"));
    EXPECT_EQ(r.ftsAppId, FTI_PST);
    EXPECT_EQ(r.modN, static_cast<long long>(m.modN));
  }
  EXPECT_EQ(rows[static_cast<int>(messages_[0].id)].name, "#tw-commercial group: new oba's> enron.pst");

  // A word is stored for exactly the messages whose text holds it, and the
  // file's own row keeps only its name and folder words. The words chosen
  // are letters only, so a text holds one when a run of letters and digits
  // equals it.
  for (const std::string word : {"dralion", "valentina", "oneok", "lokay", "commercial", "lindberg"}) {
    SCOPED_TRACE(word);
    std::set<int> expected;
    for (const PstMessage& m : messages_) {
      const std::string text = Lower(CPstIndexer::MessageText(m));
      std::string run;
      for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) {
          run += text[i];
          continue;
        }
        if (run == word) expected.insert(static_cast<int>(m.id));
        run.clear();
      }
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(RowsWithWord(word), expected);
  }
  EXPECT_EQ(RowsWithWord("subject").size(), 71u);  // the label line of every message
  EXPECT_EQ(RowsWithWord("enron").count(0), 1u);   // the file's own name
}

TEST_P(PstIndexTest, ReindexOfAnUnchangedFileWritesNothing) {
  {
    auto buffer = BufferOf(EnronPst());
    ASSERT_EQ(IndexPst(EnronPst(), buffer.get(), -1), 72);
  }
  const std::map<int, UriRow> before = UriRows();
  const std::pair<int, long long> totalsBefore = CountTotals();
  ASSERT_GT(totalsBefore.first, 1000);
  NewLog();

  // The file changed on disk (say, a message was read): the walk reindexes
  // it with its stored rows in the buffer.
  auto buffer = BufferOf(EnronPst());
  ASSERT_EQ(buffer->GetItemCount(), 71);
  const int pstId = buffer->GetFileInfo("enron.pst", 0)->FileID;
  EXPECT_EQ(IndexPst(EnronPst(), buffer.get(), pstId), 0);

  // Every message was met and marked as seen; the file's own row is left
  // for the walk.
  EXPECT_EQ(buffer->GetItemCount(), 0);
  EXPECT_EQ(buffer->GetCount(), 1);
  EXPECT_EQ(UriRows(), before);
  EXPECT_EQ(CountTotals(), totalsBefore);
  const std::string log = NewLog();
  for (const char* write : {"INSERT", "UPDATE", "DELETE"}) EXPECT_EQ(log.find(write), std::string::npos) << write;
}

TEST_P(PstIndexTest, ChangedMessageIsWrittenAnewAndVanishedOneIsDeleted) {
  {
    auto buffer = BufferOf(EnronPst());
    ASSERT_EQ(IndexPst(EnronPst(), buffer.get(), -1), 72);
  }
  const int changedId = static_cast<int>(messages_[5].id);
  const int oldFileId = UriRows()[changedId].fileId;
  ASSERT_TRUE(db_.Exec_NoRowCt(StrFormat("UPDATE Uri SET ModN=12345 WHERE ExternalID=%d", changedId)));
  // A message that is no longer in the file, with an apostrophe in its name.
  const CFileObject file = FileOf(EnronPst());
  ASSERT_TRUE(db_.Exec_NoRowCt(StrFormat(
      "INSERT INTO Uri(PathID,SizeBytes,SizeKB,Modified,ModN,ExtID,UriExtText,IdxWords_SumCt,IdxWords_Distinct,"
      "FtsAppID,ExternalID,ModGen)VALUES(%d,10,1,'1/01/2001  12:00:00PM',1,%d,'#inbox: o''brien> enron.pst',1,1,"
      "1100,999,0)",
      file.PathID, file.ExtID)));

  auto buffer = BufferOf(EnronPst());
  ASSERT_EQ(buffer->GetItemCount(), 72);
  const int pstId = buffer->GetFileInfo("enron.pst", 0)->FileID;
  EXPECT_EQ(IndexPst(EnronPst(), buffer.get(), pstId), 1);

  // What the walk does after the file: its own row is seen, the rest goes.
  EXPECT_EQ(buffer->GetItemCount(), 2);
  buffer->RemoveFileInfo("enron.pst", 0, false);
  int deleted = 0;
  buffer->DeleteRemaining(indexer_, deleted);
  EXPECT_EQ(deleted, 2);

  std::map<int, UriRow> rows = UriRows();
  EXPECT_EQ(rows.size(), 72u);
  EXPECT_EQ(rows.count(999), 0u);
  EXPECT_NE(rows[changedId].fileId, oldFileId);
  EXPECT_EQ(rows[changedId].modN, static_cast<long long>(messages_[5].modN));
  EXPECT_EQ(RowsWithWord("subject").size(), 71u);
}

TEST_P(PstIndexTest, OneMessageForTheViewerWithoutWriting) {
  const PstMessage& m = messages_[0];
  std::string shown;
  FtsLoad load;
  load.kind = FTI_PST;
  load.path = EnronPst();
  load.ext = ".pst";
  load.display = &shown;
  load.mode = static_cast<int>(m.id);
  ASSERT_TRUE(indexer_.LoadAndTokenize(load));
  EXPECT_TRUE(load.opened);
  EXPECT_EQ(shown, CPstIndexer::MessageText(m));

  // Counting the same message (phrase checks) tokenizes its text only.
  CMapStrToInt words(211);
  load.display = nullptr;
  load.words = &words;
  ASSERT_TRUE(indexer_.LoadAndTokenize(load));
  EXPECT_TRUE(load.opened);
  EXPECT_EQ(words["subject"], 1);
  EXPECT_EQ(words["mojave"], 1);    // from the body
  EXPECT_EQ(words["lindberg"], 1);  // from the recipients

  // A message id that is not in the file.
  load.words = nullptr;
  load.display = &shown;
  load.mode = 12345;
  ASSERT_TRUE(indexer_.LoadAndTokenize(load));
  EXPECT_FALSE(load.opened);
  EXPECT_EQ(load.status.message(), CPstReader::kErrReading);

  // The file itself, for the viewer: every message, one after the other.
  load.mode = -1;
  ASSERT_TRUE(indexer_.LoadAndTokenize(load));
  EXPECT_TRUE(load.opened);
  EXPECT_EQ(shown.rfind(CPstIndexer::MessageText(m), 0), 0u);
  size_t folders = 0;
  for (size_t p = shown.find("Folder: "); p != std::string::npos; p = shown.find("Folder: ", p + 1)) ++folders;
  EXPECT_EQ(folders, 71u);

  EXPECT_EQ(UriRows().size(), 0u);
}

TEST_P(PstIndexTest, DamagedFileKeepsItsNameWordsAndLogsTheReason) {
  psttest::TempDir dir;
  const std::string whole = psttest::ReadBytes(EnronPst());
  const std::string path = dir.Write("Broken Mail.pst", whole.substr(0, whole.size() / 2));
  indexer_.PrepareReindex(false, true);
  auto buffer = BufferOf(path);
  bool opened = true;
  EXPECT_EQ(IndexPst(path, buffer.get(), -1, &opened), 1);
  EXPECT_FALSE(opened);

  std::map<int, UriRow> rows = UriRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Broken Mail.pst");
  EXPECT_EQ(RowsWithWord(":noopen"), std::set<int>{0});
  EXPECT_EQ(RowsWithWord("broken"), std::set<int>{0});
  const std::string log = NewLog();
  EXPECT_NE(log.find("Error: File[" + path + "] open failed as["), std::string::npos) << log;
  EXPECT_NE(log.find("]. Error Opening pst file: invalid file format."), std::string::npos) << log;
}

LW_BOTH_ENGINES(PstIndexTest);

}  // namespace
