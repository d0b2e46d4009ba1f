// The schema steps around a first full index. The pre-install step clears
// an older layout out of the way (obsolete tables, the indexes that slow a
// bulk load, the single word-count table) and makes the word-count
// partitions; the post-install step puts the indexes and keys back, runs the
// partitioning when it is still to do and refreshes the statistics. Both
// log to the always-on log, and a failing statement is logged while the
// step goes on.
#pragma once

#include <string>

#include "services/AppServices.h"

class CDlgProgress;
class MAdoDb;

// The version cut to its first two parts ("5.6").
std::string TwoPartVersion();
// "Lookwise 5.6 - <what>", the titles of the progress windows.
std::string InstallTitle(const char* what);

class CInstallSchema {
 public:
  explicit CInstallSchema(const AppServices& ctx);

  // SysSetting 14 goes to 0 until the post-install step completes.
  void PreInstall();
  // `progress` may be null. With `compactFirst` the database is compacted
  // (without cleaning) first, or reopened when "InitialCompact" is off (it
  // counts as on without settings).
  void PostInstall(CDlgProgress* progress, bool compactFirst);
  // Creates the index unless one of that name exists. True when it exists
  // afterwards.
  bool AddIndexIfMissing(CDlgProgress* progress, bool unique, const std::string& table, const std::string& column,
                         const std::string& name);
  // The keys of FtsWord and of the partitions, unless the unique word index
  // shows the step was done.
  void Partitioning(CDlgProgress* progress);

  // SysSetting 14 (the database is initialised), added when missing.
  bool SetDbInitialised(bool initialised);
  // The partitions that are missing, created (on the server without their
  // keys, which the partitioning step adds, and with the insert functions).
  void CreatePartitions();
  // The wildcard plan table, when it is missing.
  void CreateQueryPlanTable();

 private:
  void Log(const std::string& text);
  void DropTable(const std::string& table);
  void DropIndex(const std::string& table, const std::string& name);
  void MoveSingleTableCounts();
  void RekeyWordUsage();
  void DropWordKey();
  void AddWordKeys();
  void KeyPartition(char p);
  void CompactFirst(CDlgProgress* progress);

  AppServices ctx_;
  MAdoDb& db_;
};
