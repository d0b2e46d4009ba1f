// The first start on an index that has never been built: instead of a
// search that can only find nothing, the user is shown the folders the
// index would cover and asked whether to index them now. Yes runs the full
// reindex with its progress (Ctrl-C stops it; what was indexed stays) and
// then opens the search; No, or no terminal to ask on, opens the search
// with one line saying how to build the index later. A one-shot search
// gets the same line on standard error.
#include <cstdio>
#include <string>

#include "db/AdoDb.h"
#include "index/WordsCommand.h"
#include "platform/MessageBox.h"
#include "startup/Scrying2App.h"
#include "util/DisplayText.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

std::string HasRowSql(const char* table) {
  return StrFormat("SELECT COUNT(*) FROM (SELECT 1 FROM %s LIMIT 1) AS t", table);
}

// Whether the statement of HasRowSql finds a row; false also when that
// cannot be read, so a damaged index never triggers a reindex of its own.
bool HasRow(MAdoDb& db, const std::string& sql, bool* known) {
  int n = 0;
  *known = db.QueryOneInt(sql, n, Report::kSilent);
  return n > 0;
}

// The index paths as the question lists them: each included folder on a
// line of its own, then the folders left out on one line.
std::string IndexPathLines(MAdoDb& db) {
  std::string included, excluded;
  db.m_arReader.ForEachRow(
      "SELECT IdxPath,IncludeFiles FROM SettingPath ORDER BY IdxPath",
      [&](MAdoRec& row) {
        if (row.Get_i(1) != 0)
          included += "  " + row.Get_s(0) + "\n";
        else
          excluded += " " + row.Get_s(0);
        return true;
      },
      Report::kSilent);
  if (included.empty()) included = "  (none)\n";
  return included + (excluded.empty() ? std::string() : "Left out:" + excluded + "\n");
}

std::string BuildLaterHint() {
  return StrFormat(
      "The index is empty, so searches find nothing yet. To build it: choose the folders with \"%1$s /Paths\" "
      "(\"/Paths add FOLDER\", \"/Paths defaults\"), then run \"%1$s /Reindex\".",
      kExeName);
}

}  // namespace

// How the new index splits words is chosen before its first indexing, since
// a later change means reading every file again. No keeps the default.
void CScrying2App::AskForUnicodeWords() {
  const std::string text =
      "Should the index hold the words of every language? Letters of every script then make words "
      "(\"système\", \"Schlüssel\", \"пакет\", \"パッケージ\"), found in any letter case and also "
      "without their accents; Chinese, Japanese and Thai are found by any part of two characters or more. "
      "The index grows somewhat.\nNo keeps ASCII words only, where other characters separate words.\n"
      "(\"/Paths words unicode\" or \"/Paths words bytes\" changes it later, with a full reindex.)";
  const int answer = platform::ShowMessageBox(StrFormat("%s %s", kAppName, GetVersion(2).c_str()),
                                              "Words of every language?", text,
                                              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
  if (answer != platform::IDYES) return;
  const util::StatusOr<WordSplittingChange> change = ChangeWordSplitting(db_, true);
  if (change.ok())
    log_.AlwaysLog("CScrying2App::DoFirstStart() the index holds words of every language");
  else
    std::fprintf(stderr, "%s: the index keeps ASCII words: %s\n", kExeName,
                 DisplayText(change.status().message()).c_str());
}

std::vector<std::string> CScrying2App::NeverBuiltSqls() { return {HasRowSql("IndexHistory"), HasRowSql("Uri")}; }

bool CScrying2App::IndexNeverBuilt() {
  bool historyKnown = false, filesKnown = false;
  const std::vector<std::string> sqls = NeverBuiltSqls();
  const bool history = HasRow(db_, sqls[0], &historyKnown);
  const bool files = HasRow(db_, sqls[1], &filesKnown);
  return historyKnown && filesKnown && !history && !files;
}

bool CScrying2App::DoFirstStart(bool oneShot) {
  if (!IndexNeverBuilt()) return true;
  // An index that cannot be written cannot be built here either.
  if (oneShot || db_.IsReadOnly()) {
    std::fprintf(stderr, "%s: %s\n", kExeName, BuildLaterHint().c_str());
    return true;
  }
  const std::string text =
      "Nothing has been indexed yet, so a search would find nothing. " + std::string(kAppName) +
      " can index these folders now:\n\n" +
      IndexPathLines(db_) +
      "\nIndex them now? A large disk takes a while; Ctrl-C stops the indexing and keeps what was indexed.\n"
      "(\"/Paths add FOLDER\" and \"/Paths remove FOLDER\" change the list.)";
  const int answer = platform::ShowMessageBox(StrFormat("%s %s", kAppName, GetVersion(2).c_str()),
                                              "The search index has not been built yet", text,
                                              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_LONGWORK);
  if (answer != platform::IDYES) {
    std::fprintf(stderr, "%s\n", BuildLaterHint().c_str());
    log_.AlwaysLog("CScrying2App::DoFirstStart() the index was not built: " +
                   std::string(platform::CanAsk() ? "the user answered No" : "no terminal to ask on"));
    return true;
  }
  AskForUnicodeWords();
  log_.AlwaysLog("CScrying2App::DoFirstStart() building the index of every index path");
  // The reindex of every index path: the folder a search was started on is
  // what it opens with afterwards, not what is indexed now.
  const std::string folder = command_.commandArg;
  command_.commandArg.clear();
  ReindexRole(kArgReindex);
  command_.commandArg = folder;
  // A second Ctrl-C asked the program to leave.
  return !ExitRequested();
}
