// Search tests run on both engines against an index that the real indexer
// builds: files are written into a temporary tree, each folder gets its
// Path row, and CFullTextIndexer indexes every file as the folder walk
// would. The fixture owns a search engine with its result list and runs
// searches the way the search screen does (Compile, then QueryIndex).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/NewIndex.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "resultlist/ListCtrlDb2.h"
#include "search/SearchEngine.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace searchtest {

using Names = std::set<std::string>;

// What one search gave.
struct Outcome {
  int status = 0;
  std::string description;  // Compile's text
  std::string sql;          // the statement run
  std::string error;        // why it failed, for the user
  Names names;              // "folder/name" of each listed row, relative to the tree
  std::vector<std::string> rows;  // the same in list order
  int mode = -1;
};

// The filters of one search besides its text.
struct Filters {
  std::string name;
  std::string path;  // relative to the tree, or absolute when it starts with "/"
  const std::vector<unsigned>* domain = nullptr;
  bool srchCache = true;
  int maxRows = 5000;
};

class SearchTest : public testdb::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    tree_ = home_->Dir() + "tree/";
    std::filesystem::create_directories(tree_);
    registry_ = std::make_unique<platform::RegistryStore>(home_->Dir() + "registry");
    log_->UseRegistry(registry_.get());
    log_->Init(home_->Dir() + "logs/", home_->Dir(), "LookwiseTest");
    db_.SetLogMgr(log_.get());
    ASSERT_NO_FATAL_FAILURE(testdb::OpenNewIndex(db_, Conn()));
    indexer_.Init(&db_, log_.get());
    indexer_.GetIo().AllocAll();
    ASSERT_TRUE(indexer_.BufferFullTextExts(false));
    indexer_.BufferNoiseWords();
    list_.Setup_SetMinMax(500, 40000);
    engine_.SetDatabase(&db_);
    engine_.SetList(&list_);
  }

  void TearDown() override {
    // A box means the access layer reported a failed statement.
    for (const platform::MessageBoxRecord& box : boxes_.Boxes()) ADD_FAILURE() << "message box: " << box.text;
    rs_.Close();
    db_.Close();
    db_.SetLogMgr(nullptr);
    log_.reset();  // before the temporary home goes
    EngineTest::TearDown();
  }

  // --- Building the index ---------------------------------------------------------

  int ExtIdOf(const std::string& ext) {
    const std::string key = ext.empty() ? "." : ext;
    auto it = extIds_.find(key);
    if (it != extIds_.end()) return it->second;
    int id = 0;
    db_.Prep_Set_s(20, key);
    if (!db_.QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, Report::kSilent)) {
      db_.Prep_Set_s(20, key);
      EXPECT_TRUE(db_.Exec_NoRowCt("INSERT INTO Extension(ExtText,FtsAppID)VALUES(?,0)"));
      EXPECT_TRUE(db_.QueryIdentity(id));
    }
    return extIds_[key] = id;
  }

  int PathIdOf(const std::string& folder) {
    auto it = pathIds_.find(folder);
    if (it != pathIds_.end()) return it->second;
    db_.Prep_Set_s(255, folder);
    EXPECT_TRUE(db_.Exec_NoRowCt("INSERT INTO Path(Path)VALUES(?)"));
    int id = 0;
    EXPECT_TRUE(db_.QueryIdentity(id));
    return pathIds_[folder] = id;
  }

  // Writes `rel` (a path below the tree, "docs/a.txt") with `bytes` and
  // indexes it with the reader kind of its extension (or `kind`).
  int Add(const std::string& rel, const std::string& bytes, int kind = -1) {
    const std::string path = tree_ + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    CFileObject file;
    const size_t slash = path.rfind('/');
    file.folder = path.substr(0, slash + 1);
    file.name = path.substr(slash + 1);
    const size_t dot = file.name.rfind('.');
    file.ext = dot == std::string::npos ? "" : file.name.substr(dot);
    for (char& c : file.ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    file.ExtID = ExtIdOf(file.ext);
    file.PathID = PathIdOf(file.folder);
    CFileInfo info;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      info.SizeBytes = static_cast<int>(st.st_size);
      info.SizeKB = static_cast<int>((st.st_size + 1023) / 1024);
      info.ModN = CFileTimeConvert::ToFT(st.st_mtim);
    }
    int maxKb = 0;
    info.FtsAppID = kind >= 0 ? kind : indexer_.GetFtsAppId(file.ext, maxKb);
    int inserted = 0;
    bool opened = false;
    EXPECT_TRUE(indexer_.FullTextIndex(file, info, inserted, nullptr, opened, false)) << rel;
    indexer_.GetIo().ApplyAll(nullptr);
    ++filesIndexed_;
    return info.FileID;
  }

  // --- Searching ------------------------------------------------------------------

  Outcome Search(const std::string& text, const Filters& f = {}) {
    Outcome out;
    engine_.Compile(query_, text, false, out.description);
    removed_.RemoveAll();
    SearchRequest req;
    req.removedRows = &removed_;
    req.extCounts = &extCounts_;
    req.scores = &scores_;
    req.rs = &rs_;
    req.sql = &out.sql;
    req.log = log_.get();
    req.domain = f.domain;
    req.query = &query_;
    req.namePattern = f.name;
    req.pathFilter = f.path.empty() || f.path[0] == '/' ? f.path : tree_ + f.path;
    req.srchCache = f.srchCache;
    req.maxRows = f.maxRows;
    req.diagText = &diag_;
    req.filesInIndex = filesIndexed_;
    list_.Set_RowLimit(f.maxRows);
    const util::Status ran = engine_.RunQuery(req);
    out.status = ran.ok() ? kSearchCompleted : kSearchFailed;
    out.error = ran.message();
    out.mode = engine_.GetEngineMode();
    for (int row = 0; row < list_.GetItemCount(); ++row) {
      std::string full = list_.GetItemText(row, MListCtrlDb2::kColLocation) +
                         list_.GetItemText(row, MListCtrlDb2::kColName);
      if (full.rfind(tree_, 0) == 0) full = full.substr(tree_.size());
      out.rows.push_back(full);
      out.names.insert(full);
    }
    return out;
  }

  int Int(const std::string& sql) {
    int v = -99;
    EXPECT_TRUE(db_.QueryOneInt(sql, v, Report::kSilent)) << sql;
    return v;
  }
  std::string Text(const std::string& sql) {
    std::string v;
    EXPECT_TRUE(db_.QueryOneString(sql, v, Report::kSilent)) << sql;
    return v;
  }

  // The SQL log written since the last call.
  std::string NewSqlLog() {
    log_->Flush();
    const std::string all = testdb::ReadFile(log_->GetLogFile());
    std::string fresh = all.size() > logSeen_ ? all.substr(logSeen_) : std::string();
    logSeen_ = all.size();
    return fresh;
  }

  std::string tree_;
  std::unique_ptr<platform::RegistryStore> registry_;
  std::unique_ptr<CLogMgr> log_ = std::make_unique<CLogMgr>();
  platform::MessageBoxRecorder boxes_;  // failures reported by the access layer
  MAdoDb db_;
  CFullTextIndexer indexer_;
  std::map<std::string, int> extIds_, pathIds_;

  MListCtrlDb2 list_;
  CSearchEngine engine_;
  CSearchQuery query_;
  CMapIntToInt removed_{97};
  CMapStrToInt extCounts_{1021};
  CDoubleArray scores_;
  MAdoRec rs_;
  std::string diag_;
  size_t logSeen_ = 0;
  int filesIndexed_ = 0;
};

}  // namespace searchtest
