// IndexHistory rows.
#include "db/IndexHistory.h"

#include "db/AdoDb.h"
#include "util/Format.h"

std::string IndexHistoryDate(std::time_t t) {
  std::tm tm{};
  // localtime_r converts into the local `tm` without sharing a static buffer; the text is
  // therefore in this machine's local time.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%m-%d-%Y %H:%M:%S", &tm);
  return buf;
}

bool InsertIndexHistory(MAdoDb& db, const CIndexHistoryRow& row) {
  // The Prep_Set calls must follow the order of the '?' marks below. StartDate is not a parameter:
  // its text goes into the SQL itself. CtErrors and CtWarnings are written as 0 in every row.
  db.Prep_Set_s(255, row.machineName);
  db.Prep_Set_s(255, row.rootDirectory);
  db.Prep_Set(row.durationMs);
  db.Prep_Set_s(128, row.result);
  db.Prep_Set(row.filenamesOnly);
  db.Prep_Set(row.added);
  db.Prep_Set(row.deleted);
  db.Prep_Set(row.modified);
  db.Prep_Set_s(300, row.diagText);
  return db.Exec_NoRowCt(
      StrFormat("INSERT INTO IndexHistory (MachineName,    RootDirectory, StartDate,    Duration_MS,Result,         "
                "FilenamesOnly, CtFilesAdded, CtFilesDeleted,CtFilesModified,CtErrors,      CtWarnings, DiagText) "
                "VALUES(?,?,'%s',?,?,?,?,?,?,0,0,?)",
                IndexHistoryDate(row.start).c_str()),
      Report::kLog);
}
