// Database tests run on both engines. EngineTest is a parameterised fixture:
// each test runs once on a fresh SQLite file and once on a fresh database of
// the private PostgreSQL server. Under ./test that server is started once
// for the run ($LOOKWISE_TEST_PG); a test binary run on its own starts its
// own through scripts/pg-test-server.sh and stops it at exit. A server that
// cannot be started fails the test; it never skips.
//
// Every test also gets its own temporary HOME, XDG folders, TMPDIR and
// LOOKWISE_HOME, so nothing touches the real user's folders.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Files.h"
#include "common/SavedEnv.h"

namespace testdb {

enum class Engine { kSqlite, kPostgres };

inline std::string EngineName(Engine e) { return e == Engine::kSqlite ? "SQLite" : "PostgreSQL"; }

inline void PrintTo(Engine e, std::ostream* os) { *os << EngineName(e); }

struct EngineNamer {
  std::string operator()(const ::testing::TestParamInfo<Engine>& info) const { return EngineName(info.param); }
};

// The value of `key` in a libpq connection string of the form key=value.
inline std::string ConninfoValue(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string item;
  while (in >> item)
    if (item.rfind(key + "=", 0) == 0) return item.substr(key.size() + 1);
  return {};
}

inline std::string ScriptPath() { return std::string(LOOKWISE_SOURCE_DIR) + "/scripts/pg-test-server.sh"; }

// The private server's connection string; empty (and the reason) when none
// can be had.
inline const std::string& PgServer(std::string* why = nullptr) {
  static std::string info;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* env = std::getenv("LOOKWISE_TEST_PG");
    if (env && *env) {
      info = env;
    } else {
      std::string cmd = ScriptPath() + " start";
      FILE* p = popen(cmd.c_str(), "r");
      char line[1024] = {0};
      if (p && std::fgets(line, sizeof line, p)) info = line;
      int rc = p ? pclose(p) : -1;
      while (!info.empty() && (info.back() == '\n' || info.back() == '\r')) info.pop_back();
      if (rc != 0) info.clear();
      if (info.empty()) {
        failure = "scripts/pg-test-server.sh start failed";
      } else {
        static std::string stopCmd = ScriptPath() + " stop '" + info + "'";
        std::atexit([] { (void)std::system(stopCmd.c_str()); });
      }
    }
    if (!info.empty()) setenv("PGPASSFILE", ConninfoValue(info, "passfile").c_str(), 1);
  }
  if (why) *why = failure;
  return info;
}

// Runs one statement as the test role on the server's main database.
inline bool PgAdmin(const std::string& sql, std::string* error = nullptr) {
  PGconn* c = PQconnectdb(PgServer().c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error) *error = PQresultErrorMessage(r);
    PQclear(r);
  } else if (error) {
    *error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

// A temporary folder with the per-user variables pointed into it; they get
// their old values back when it goes.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/lw-test.XXXXXX";
    dir_ = mkdtemp(tmpl);
    dir_ += "/";
    for (const char* sub : {"home", "config", "runtime", "data", "tmp", "lookwise"})
      std::filesystem::create_directories(dir_ + sub);
    std::filesystem::permissions(dir_ + "runtime", std::filesystem::perms::owner_all);
    env_.Set("HOME", dir_ + "home");
    env_.Set("XDG_CONFIG_HOME", dir_ + "config");
    env_.Set("XDG_RUNTIME_DIR", dir_ + "runtime");
    env_.Set("XDG_DATA_HOME", dir_ + "data");
    env_.Set("TMPDIR", dir_ + "tmp");
    env_.Set("LOOKWISE_HOME", dir_ + "lookwise/");
    // The program's interactive roles stay on the terminal unless a test
    // asks for windows ("--gui").
    env_.Unset("DISPLAY");
    env_.Unset("WAYLAND_DISPLAY");
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Ends in "/".
  const std::string& Dir() const { return dir_; }
  std::string Lookwise() const { return dir_ + "lookwise/"; }

 private:
  SavedEnv env_;
  std::string dir_;
};

// A fresh, empty database: a SQLite file in `folder`, or a new database on
// the private server (dropped again at the end).
class ScratchDb {
 public:
  ScratchDb(Engine engine, const std::string& folder) : engine_(engine) {
    if (engine == Engine::kSqlite) {
      file_ = folder + "scratch.db";
      conn_ = "Provider=SQLite;Data Source=" + file_;
      return;
    }
    std::string why;
    const std::string& info = PgServer(&why);
    if (info.empty()) {
      error_ = "No PostgreSQL server for the tests: " + why;
      return;
    }
    static int counter = 0;
    name_ = "lw_t_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    if (!PgAdmin("CREATE DATABASE " + name_, &why)) {
      error_ = "CREATE DATABASE failed: " + why;
      name_.clear();
      return;
    }
    conn_ = "Provider=PostgreSQL;Server=" + ConninfoValue(info, "host") + ";Port=" + ConninfoValue(info, "port") +
            ";DATABASE=" + name_ + ";User ID=" + ConninfoValue(info, "user");
  }
  ~ScratchDb() {
    if (!name_.empty()) PgAdmin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  ScratchDb(const ScratchDb&) = delete;
  ScratchDb& operator=(const ScratchDb&) = delete;

  // The connection string in the connection file's form.
  const std::string& ConnString() const { return conn_; }
  // Why there is no database ("" when there is one).
  const std::string& Error() const { return error_; }
  const std::string& File() const { return file_; }
  const std::string& Name() const { return name_; }
  Engine GetEngine() const { return engine_; }

 private:
  Engine engine_;
  std::string conn_, file_, name_, error_;
};

using testfiles::ReadFile;

// Base of the parameterised database tests: a temporary home and a fresh
// database of the engine under test.
class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>();
    scratch_ = std::make_unique<ScratchDb>(GetParam(), home_->Dir());
    ASSERT_EQ(scratch_->Error(), "");
  }
  void TearDown() override {
    scratch_.reset();
    home_.reset();
  }
  bool IsSqlite() const { return GetParam() == Engine::kSqlite; }
  const std::string& Conn() const { return scratch_->ConnString(); }

  std::unique_ptr<TempHome> home_;
  std::unique_ptr<ScratchDb> scratch_;
};

}  // namespace testdb

#define LW_BOTH_ENGINES(Suite)                                                                          \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                              \
                           ::testing::Values(testdb::Engine::kSqlite, testdb::Engine::kPostgres),       \
                           testdb::EngineNamer())
