// Base of the indexer tests on both engines: a new index database, a log
// with the SQL channel on (statements can be counted from it) and an
// indexer bound to the database with its extension and noise-word buffers
// loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/NewIndex.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "log/LogMgr.h"
#include "platform/Registry.h"

namespace testdb {

class IndexerDbTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    registry_ = std::make_unique<platform::RegistryStore>(home_->Dir() + "registry");
    log_.UseRegistry(registry_.get());
    log_.Init(home_->Dir() + "logs/", home_->Dir(), "LookwiseTest");
    log_.EnableSqlLog();
    db_.SetLogMgr(&log_);
    ASSERT_NO_FATAL_FAILURE(OpenNewIndex(db_, Conn()));
    indexer_.Init(&db_, &log_);
    indexer_.GetIo().AllocAll();
    ASSERT_TRUE(indexer_.BufferFullTextExts(false));
    ASSERT_TRUE(indexer_.BufferNoiseWords());
  }

  void TearDown() override {
    db_.Close();
    EngineTest::TearDown();
  }

  std::unique_ptr<platform::RegistryStore> registry_;  // the log's rotation counter
  CLogMgr log_;
  MAdoDb db_;
  CFullTextIndexer indexer_;
};

}  // namespace testdb
