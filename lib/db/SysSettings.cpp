// SysSetting loading and write-back.
#include "db/SysSettings.h"

#include <cstdlib>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "util/Format.h"

std::vector<std::string> CDbSysSettings::LoadSqls() {
  return {StrFormat("SELECT Value,SettingID FROM SysSetting WHERE SettingID<=%d", schema::kLastSettingId),
          "SELECT IndexedCountNow FROM IndexInfo"};
}

bool CDbSysSettings::Load(MAdoDb& db) {
  // State is cleared before anything is read, so a failed load leaves IsLoaded false and no stale
  // values. Unsaved Set changes are dropped too.
  values_.clear();
  changed_.clear();
  loaded_ = false;
  const std::vector<std::string> sqls = LoadSqls();
  MAdoRec set;
  if (!db.OpenRec(sqls[0], set, Report::kShow)) return false;
  // Column 1 (SettingID) is the key. The Value text goes through atoi, so text that is not a
  // number reads as 0.
  for (; !set.IsEOF(); set.GoNext()) values_[set.Get_i(1, 0)] = std::atoi(set.Get_s(0).c_str());
  int count = 0;
  if (!db.QueryOneInt(sqls[1], count, Report::kShow)) return false;
  indexedCount_ = count < 0 ? 0 : count;
  loaded_ = true;
  return true;
}

int CDbSysSettings::Get(int id, int def) const {
  auto it = values_.find(id);
  return it == values_.end() ? def : it->second;
}

void CDbSysSettings::Set(int id, int value) {
  auto it = values_.find(id);
  // Setting the value already held changes nothing, so Save writes nothing for it.
  if (it != values_.end() && it->second == value) return;
  values_[id] = value;
  changed_[id] = value;
}

bool CDbSysSettings::IsWrittenBack(int id) {
  switch (id) {
    case schema::kSetPurgeNoSearch:
    case schema::kSetVerbReindex:
    case schema::kSetVerbFindDups:
    case schema::kSetVerbSearch:
    case schema::kSetVerbFindTypes:
    case schema::kSetVerbReindexFast: return true;
    default: return false;
  }
}

bool CDbSysSettings::Save(MAdoDb& db) {
  bool ok = true;
  // Ids that may not be written are dropped without a write. A failed UPDATE keeps its entry so a
  // later Save retries it. For example, changes to ids 2 and 4 write only id 4.
  for (auto it = changed_.begin(); it != changed_.end();) {
    if (!IsWrittenBack(it->first)) {
      it = changed_.erase(it);
      continue;
    }
    if (db.Exec_NoRowCt(StrFormat("UPDATE SysSetting SET Value='%d' WHERE SettingID=%d", it->second, it->first))) {
      it = changed_.erase(it);
    } else {
      ok = false;
      ++it;
    }
  }
  return ok;
}

bool CDbSysSettings::WriteText(MAdoDb& db, int id, const std::string& text) {
  // The text is bound first and the id second, in the order of the two placeholders.
  db.Prep_Set_s(255, text);
  db.Prep_Set(id);
  return db.Exec_NoRowCt("UPDATE SysSetting SET Value=? WHERE SettingID=?", Report::kLog);
}
