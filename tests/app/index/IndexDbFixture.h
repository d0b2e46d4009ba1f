// A new index database as the program creates it (schema and shipped rows),
// on each engine, with a temporary home and message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "common/NewIndex.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "platform/MessageBox.h"

class IndexDbTest : public testdb::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(testdb::OpenNewIndex(db_, Conn()));
    boxes_ = std::make_unique<platform::MessageBoxRecorder>();
  }
  void TearDown() override {
    boxes_.reset();
    db_.Close();
    EngineTest::TearDown();
  }

  // "path|include" of every SettingPath row.
  std::multiset<std::string> StoredPaths() {
    std::multiset<std::string> rows;
    db_.m_arReader.ForEachRow("SELECT IdxPath,IncludeFiles FROM SettingPath", [&](MAdoRec& r) {
      rows.insert(r.Get_s(0) + "|" + std::to_string(r.Get_i(1)));
      return true;
    });
    return rows;
  }
  std::multiset<std::string> StoredOmits() {
    std::multiset<std::string> rows;
    db_.m_arReader.ForEachRow("SELECT IdxPath FROM SettingPathOmit", [&](MAdoRec& r) {
      rows.insert(r.Get_s(0));
      return true;
    });
    return rows;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_->Boxes()) texts.push_back(b.text);
    return texts;
  }

  MAdoDb db_;
  std::unique_ptr<platform::MessageBoxRecorder> boxes_;
};
