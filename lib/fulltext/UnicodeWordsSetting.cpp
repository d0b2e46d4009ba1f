// Reading and changing the "Unicode words" setting of an index.
#include "fulltext/UnicodeWordsSetting.h"

#include <vector>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "util/Format.h"

bool ReadUnicodeWords(MAdoDb& db) {
  int value = 0;
  // A missing row leaves the value at 0.
  if (!db.QueryOneInt(StrFormat("SELECT Value FROM SysSetting WHERE SettingID=%d", schema::kSetUnicodeWords), value,
                      Report::kSilent))
    return false;
  return value == 1;
}

bool WriteUnicodeWords(MAdoDb& db, bool on) {
  int rows = 0;
  if (!db.QueryOneInt(StrFormat("SELECT COUNT(*) FROM SysSetting WHERE SettingID=%d", schema::kSetUnicodeWords), rows,
                      Report::kSilent))
    return false;
  const std::string sql =
      rows > 0 ? StrFormat("UPDATE SysSetting SET Value='%d' WHERE SettingID=%d", on ? 1 : 0, schema::kSetUnicodeWords)
               : StrFormat("INSERT INTO SysSetting(SettingID,Value) VALUES(%d,'%d')", schema::kSetUnicodeWords,
                           on ? 1 : 0);
  return db.Exec_NoRowCt(sql, Report::kLog);
}

bool ChangeUnicodeWords(MAdoDb& db, bool on, bool* changed, std::string* error) {
  *changed = false;
  if (ReadUnicodeWords(db) == on) return true;
  std::vector<std::string> partitions;
  if (!db.GetFtsWordCount_TableNames(partitions)) {
    *error = "the word tables cannot be listed: " + db.LastStatus().message();
    return false;
  }
  std::vector<std::string> steps;
  for (const std::string& table : partitions) steps.push_back("DELETE FROM " + table);
  steps.push_back("DELETE FROM FtsWord");
  steps.push_back("DELETE FROM FtsWordUsage");
  steps.push_back("DELETE FROM FtsQueryPlan");
  // A file whose stored time differs from the one on disk is read again.
  steps.push_back("UPDATE Uri SET ModN=0");
  if (!db.BeginTrans()) {
    *error = "no transaction: " + db.LastStatus().message();
    return false;
  }
  for (const std::string& sql : steps) {
    if (!db.Exec_NoRowCt(sql, Report::kLog)) {
      *error = sql + ": " + db.LastStatus().message();
      db.RollbackTrans();
      return false;
    }
  }
  if (!WriteUnicodeWords(db, on)) {
    *error = "the setting cannot be stored: " + db.LastStatus().message();
    db.RollbackTrans();
    return false;
  }
  if (!db.CommitTrans()) {
    *error = "the change cannot be committed: " + db.LastStatus().message();
    return false;
  }
  *changed = true;
  return true;
}
