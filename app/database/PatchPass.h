// The first patch pass: walks a database of an older layout up the version
// chain, one step at a time, to the current layout version (32). Each step
// ends by storing its own number as IndexInfo.DbVersion, so a pass that is
// interrupted resumes at the step that did not finish. A database at version
// 15 or below runs steps 14, 15 and 16 first; one at version v from 16 on
// runs steps v + 1 onwards.
#pragma once

#include <memory>
#include <string>

#include "database/InstallSchema.h"

class CDlgProgress;
class CExtensionOps;

class CPatchPass {
 public:
  CPatchPass(const AppServices& ctx, bool showProgress);
  ~CPatchPass();
  CPatchPass(const CPatchPass&) = delete;
  CPatchPass& operator=(const CPatchPass&) = delete;

  // From `version` (the stored DbVersion) to the current layout.
  void Run(int version);

  // The first step a database at `version` runs (past the last: nothing).
  static int FirstStep(int version);

 private:
  void Apply(int step);
  void Log(const std::string& text);
  // The progress window, made when a step has many rows to convert.
  CDlgProgress* Progress(int rows);
  void ShowRows(int done, int total, const char* what);

  // Layout changes that a step makes when they are still to do.
  void AddColumn(const std::string& table, const std::string& column, const std::string& definition);
  void DropColumn(const std::string& table, const std::string& column);
  void Exec(const std::string& sql);

  void Step14();
  void Step15();
  void Step16();
  void Step17();
  void Step18();
  void Step19();
  void Step20();
  void Step21();
  void Step22();
  void Step24();
  void Step25();
  void Step26();
  void Step27();
  void Step28();
  void Step29();
  void Step30();
  void Step31();
  void Step32();
  void RemakeWordIndexes();
  // Step 18: the file name with its extension, from the old name column.
  void FillUriExtText();
  // Step 20: the file time from the old date column, where it is missing.
  void FillMod();
  void FillDistinctWords();
  void AddDomainExt(const char* const* groups, const char* ext);

  AppServices ctx_;
  MAdoDb& db_;
  bool showProgress_;
  std::unique_ptr<CExtensionOps> ext_;
  std::unique_ptr<CDlgProgress> progress_;
};

// Start-up's check of the layout: reads "SELECT DbVersion,IndexedCountNow
// FROM IndexInfo" (a failure is reported as a database error and false
// returned) and, below the current version, runs the first patch pass. A
// database that still keeps its word counts in the single table of the
// oldest layouts gets the pre-install step first and the post-install step
// (without compaction) after it, so that it has its partitions.
bool PatchDatabaseIfOld(const AppServices& ctx, bool showProgress);

// The stored layout version; false when IndexInfo cannot be read.
bool ReadDbVersion(MAdoDb& db, int* version, bool report);
// The statement ReadDbVersion runs.
constexpr const char* kDbVersionSql = "SELECT DbVersion,IndexedCountNow FROM IndexInfo";
