// A new index database as the program creates it: the connection opened
// and the program's schema script run on it. Call it under
// ASSERT_NO_FATAL_FAILURE so that a failure ends the set-up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/SchemaScript.h"
#include "db/AdoDb.h"

namespace testdb {

inline void OpenNewIndex(MAdoDb& db, const std::string& conn) {
  ASSERT_TRUE(db.OpenConn(conn)) << db.LastStatus().message();
  ASSERT_EQ(schemascript::CreateIfEmpty(db).ToString(), "OK");
}

}  // namespace testdb
