// Reading and changing the "Unicode words" setting of an index.
#include "fulltext/UnicodeWordsSetting.h"

#include <vector>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "util/Format.h"

std::string UnicodeWordsSql() {
  return StrFormat("SELECT Value FROM SysSetting WHERE SettingID=%d", schema::kSetUnicodeWords);
}

// Reads as on only when the stored value is exactly 1; any other value, a missing row or a failed
// query reads as off.
bool ReadUnicodeWords(MAdoDb& db) {
  int value = 0;
  // A missing row leaves the value at 0.
  if (!db.QueryOneInt(UnicodeWordsSql(), value, Report::kSilent))
    return false;
  return value == 1;
}

// Counts the setting's rows first so that an existing row is updated and a missing one inserted;
// the value is stored as the text '0' or '1'.
bool WriteUnicodeWords(MAdoDb& db, bool on) {
  int rows = 0;
  if (!db.QueryOneInt(StrFormat("SELECT COUNT(*) FROM SysSetting WHERE SettingID=%d", schema::kSetUnicodeWords), rows,
                      Report::kSilent))
    return false;
  const std::string sql =
      rows > 0 ? StrFormat("UPDATE SysSetting SET Value='%d' WHERE SettingID=%d", on ? 1 : 0, schema::kSetUnicodeWords)
               : StrFormat("INSERT INTO SysSetting(SettingID,Value) VALUES(%d,'%d')", schema::kSetUnicodeWords,
                           on ? 1 : 0);
  // Unlike the silent count, a failed write is logged.
  return db.Exec_NoRowCt(sql, Report::kLog);
}

util::StatusOr<bool> ChangeUnicodeWords(MAdoDb& db, bool on) {
  // Nothing is done when the stored setting already equals `on`; an unreadable setting counts as
  // off here.
  if (ReadUnicodeWords(db) == on) return false;
  auto failed = [&db](const std::string& what) {
    return util::Status::DbError(what + ": " + db.LastStatus().message());
  };
  std::vector<std::string> partitions;
  if (!db.GetFtsWordCount_TableNames(partitions)) return failed("the word tables cannot be listed");
  std::vector<std::string> steps;
  for (const std::string& table : partitions) steps.push_back("DELETE FROM " + table);
  steps.push_back("DELETE FROM FtsWord");
  steps.push_back("DELETE FROM FtsWordUsage");
  steps.push_back("DELETE FROM FtsQueryPlan");
  // A file whose stored time differs from the one on disk is read again.
  steps.push_back("UPDATE Uri SET ModN=0");
  if (!db.BeginTrans()) return failed("no transaction");
  // The first statement that fails rolls back every step before it, and its SQL text becomes the
  // error message.
  for (const std::string& sql : steps) {
    if (!db.Exec_NoRowCt(sql, Report::kLog)) {
      util::Status status = failed(sql);
      db.RollbackTrans();
      return status;
    }
  }
  // The new value is written in the same transaction, so it is committed together with the emptied
  // tables or not at all.
  if (!WriteUnicodeWords(db, on)) {
    util::Status status = failed("the setting cannot be stored");
    db.RollbackTrans();
    return status;
  }
  if (!db.CommitTrans()) return failed("the change cannot be committed");
  return true;
}
