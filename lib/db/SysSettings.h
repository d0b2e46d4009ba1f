// The settings kept in the index itself: SysSetting ids up to 999, read as
// integers at start-up together with the indexed-file count of IndexInfo,
// and written back one by one, only for the ids the program lets change.
#pragma once

#include <map>
#include <string>
#include <vector>

class MAdoDb;

class CDbSysSettings {
 public:
  // "SELECT Value,SettingID FROM SysSetting WHERE SettingID<=999" and the
  // indexed-file count (a negative count reads as 0). False when either
  // statement failed.
  bool Load(MAdoDb& db);
  // The statements Load runs, in its order.
  static std::vector<std::string> LoadSqls();
  bool IsLoaded() const { return loaded_; }

  int Get(int id, int def = 0) const;
  bool Has(int id) const { return values_.count(id) != 0; }
  // Changes a value in memory; Save writes it when its id may be written.
  void Set(int id, int value);
  int IndexedCountNow() const { return indexedCount_; }

  // Writes the changed values of ids 1, 4, 6, 9, 10 and 11. False when a
  // write failed.
  bool Save(MAdoDb& db);
  static bool IsWrittenBack(int id);
  // Statistics texts (ids from 1000 on) are written as texts.
  static bool WriteText(MAdoDb& db, int id, const std::string& text);

 private:
  std::map<int, int> values_;
  std::map<int, int> changed_;
  int indexedCount_ = 0;
  bool loaded_ = false;
};
