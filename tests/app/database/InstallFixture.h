// The schema, patch and install tests run on both engines with a log whose
// always-on lines they read back, a settings record with compaction off
// (the compaction is tested on its own) and an open database that starts
// empty: each test makes the layout it needs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/TestDb.h"
#include "database/InstallSchema.h"
#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "services/AppSettings.h"
#include "util/Format.h"

namespace installtest {

class InstallTest : public testdb::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    registry_ = std::make_unique<platform::RegistryStore>(home_->Dir() + "registry");
    log_->UseRegistry(registry_.get());
    log_->Init(home_->Dir() + "logs/", home_->Dir(), "LookwiseTest");
    db_.SetLogMgr(log_.get());
    ASSERT_TRUE(db_.OpenConn(Conn())) << db_.LastStatus().message();
    settings_.initialCompact = false;
    ctx_.db = &db_;
    ctx_.log = log_.get();
    ctx_.settings = &settings_;
    settings_.dbPath = home_->Lookwise();
  }

  void TearDown() override {
    db_.Close();
    db_.SetLogMgr(nullptr);
    log_.reset();  // before the temporary home goes
    EngineTest::TearDown();
  }

  int Int(const std::string& sql) {
    int v = -99;
    EXPECT_TRUE(db_.QueryOneInt(sql, v, Report::kSilent)) << sql << ": " << db_.LastStatus().message();
    return v;
  }
  int64_t Int64(const std::string& sql) {
    int64_t v = -99;
    EXPECT_TRUE(db_.QueryOneInt64(sql, v, Report::kSilent)) << sql << ": " << db_.LastStatus().message();
    return v;
  }
  std::string Str(const std::string& sql) {
    std::string v;
    EXPECT_TRUE(db_.QueryOneString(sql, v, Report::kSilent)) << sql << ": " << db_.LastStatus().message();
    return v;
  }
  void Exec(const std::string& sql) { ASSERT_TRUE(db_.Exec_NoRowCt(sql, Report::kSilent)) << sql << ": " << db_.LastStatus().message(); }

  // The log written since the last call.
  std::string NewLog() {
    log_->Flush();
    const std::string all = testdb::ReadFile(log_->GetLogFile());
    std::string fresh = all.size() > logSeen_ ? all.substr(logSeen_) : std::string();
    logSeen_ = all.size();
    return fresh;
  }

  // Positions of `lines` in `log`, each after the one before; -1 where one
  // is missing or out of order.
  static std::vector<long> InOrder(const std::string& log, const std::vector<std::string>& lines) {
    std::vector<long> at;
    size_t from = 0;
    for (const std::string& line : lines) {
      size_t p = log.find(line, from);
      at.push_back(p == std::string::npos ? -1 : static_cast<long>(p));
      if (p != std::string::npos) from = p + line.size();
    }
    return at;
  }

  std::unique_ptr<platform::RegistryStore> registry_;
  std::unique_ptr<CLogMgr> log_ = std::make_unique<CLogMgr>();
  MAdoDb db_;
  CAppSettings settings_;
  AppServices ctx_;
  size_t logSeen_ = 0;
};

}  // namespace installtest
