// The indexer's tests run on both engines against a new index database made
// by the program's schema script, with a log and an indexer bound to the
// database (common/IndexerDbTest.h). The fixture adds a folder of test files
// with its Path row, and helpers that do what the folder walk does around the
// indexer: fill the row image of a file, index it as new or changed, and read
// back its stored counts.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/IndexerDbTest.h"
#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "log/LogMgr.h"
#include "platform/Registry.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace indexertest {

class IndexerTest : public testdb::IndexerDbTest {
 protected:
  void SetUp() override {
    IndexerDbTest::SetUp();
    if (HasFatalFailure()) return;
    files_ = home_->Dir() + "files/";
    std::filesystem::create_directories(files_);
    db_.Prep_Set_s(255, files_);
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO Path(Path)VALUES(?)"));
    ASSERT_TRUE(db_.QueryIdentity(pathId_));
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(files_ + name, std::ios::binary) << bytes;
    return files_ + name;
  }

  int ExtIdOf(const std::string& ext) {
    int id = 0;
    db_.Prep_Set_s(20, ext);
    if (db_.QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, Report::kSilent)) return id;
    db_.Prep_Set_s(20, ext);
    EXPECT_TRUE(db_.Exec_NoRowCt("INSERT INTO Extension(ExtText,FtsAppID)VALUES(?,0)"));
    EXPECT_TRUE(db_.QueryIdentity(id));
    return id;
  }

  CFileObject FileOf(const std::string& name) {
    CFileObject f;
    f.folder = files_;
    f.name = name;
    const size_t dot = name.rfind('.');
    f.ext = dot == std::string::npos ? "" : name.substr(dot);
    f.ExtID = ExtIdOf(f.ext.empty() ? "." : f.ext);
    f.PathID = pathId_;
    return f;
  }

  // The row image the walk makes of a file on disk (a missing file is 0
  // bytes).
  static CFileInfo InfoOf(const std::string& path, int kind) {
    CFileInfo info;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      info.SizeBytes = static_cast<int>(st.st_size);
      info.SizeKB = static_cast<int>(st.st_size / 1024);
      if (info.SizeKB == 0 && st.st_size >= 2) info.SizeKB = 1;
      info.ModN = CFileTimeConvert::ToFT(st.st_mtim);
    }
    info.FtsAppID = kind;
    return info;
  }

  // Indexes a file as new; returns its FileID. Pending rows are written
  // unless `apply` is false.
  int IndexNew(const std::string& name, int kind, bool tooBig = false, bool apply = true) {
    CFileObject file = FileOf(name);
    CFileInfo info = InfoOf(files_ + name, kind);
    int inserted = 0;
    bool opened = false;
    EXPECT_TRUE(indexer_.FullTextIndex(file, info, inserted, nullptr, opened, tooBig));
    EXPECT_EQ(inserted, 1);
    lastInfo_ = info;
    lastOpened_ = opened;
    if (apply) indexer_.GetIo().ApplyAll(nullptr);
    return info.FileID;
  }

  // Indexes a file that has a Uri row again, as the walk does for a changed
  // file: stored counts first, then the file.
  void Reindex(const std::string& name, int fileId, int kind) {
    CFileObject file = FileOf(name);
    CFileInfo info = InfoOf(files_ + name, kind);
    info.FileID = fileId;
    EXPECT_TRUE(indexer_.CacheWordsForFile(fileId));
    int inserted = 0;
    bool opened = false;
    EXPECT_TRUE(indexer_.FullTextIndex(file, info, inserted, nullptr, opened, false));
    EXPECT_EQ(inserted, 0);
    lastInfo_ = info;
  }

  // Stored counts of a file, word -> UseCt, over all partitions.
  std::map<std::string, int> Counts(int fileId) { return CountsWithPartition(fileId, nullptr); }

  std::map<std::string, int> CountsWithPartition(int fileId, std::map<std::string, char>* partitions) {
    std::map<std::string, int> out;
    for (const char* p = "abcdefghijklmnopqrstuvwxyz0"; *p; ++p) {
      MAdoRec rs;
      const std::string sql = StrFormat(
          "SELECT W.WordText,C.UseCt FROM ftsWordCount_%c C,FtsWord W WHERE W.WordID=C.WordID AND C.FileID=%d", *p,
          fileId);
      EXPECT_TRUE(db_.OpenRec(sql, rs, Report::kSilent)) << sql;
      for (; !rs.IsEOF(); rs.GoNext()) {
        const std::string word = rs.Get_s(0);
        EXPECT_EQ(out.count(word), 0u) << word << " stored twice";
        out[word] = rs.Get_i(1, -1);
        if (partitions) (*partitions)[word] = *p;
      }
    }
    return out;
  }

  int Int(const std::string& sql) {
    int v = -99;
    EXPECT_TRUE(db_.QueryOneInt(sql, v, Report::kSilent)) << sql;
    return v;
  }

  // The SQL log written since the last call.
  std::string NewSqlLog() {
    log_.Flush();
    const std::string all = testdb::ReadFile(log_.GetLogFile());
    std::string fresh = all.size() > logSeen_ ? all.substr(logSeen_) : std::string();
    logSeen_ = all.size();
    return fresh;
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
  }

  std::string files_;
  int pathId_ = 0;
  CFileInfo lastInfo_;
  bool lastOpened_ = false;
  size_t logSeen_ = 0;
};

}  // namespace indexertest
