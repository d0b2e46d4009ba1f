// Loading the FtsApp rows into the table of reader kinds.
#include "fulltext/FullTextTypesDb.h"

#include "db/AdoDb.h"
#include "db/AdoRecReader.h"
#include "readers/FullTextTypes.h"

bool LoadFtsAppRows(MAdoDb& db, CFullTextTypes& types) {
  MAdoRecReader reader(&db);
  return reader.ForEachRow("SELECT FtsAppID,FtsAppDesc,FtsAppOverview FROM FtsApp", [&](MAdoRec& row) {
    int id = row.Get_i(0, -1);
    if (CFullTextTypes::Sanitize(id) == id) types.SetDescription(id, row.Get_s(1), row.Get_s(2));
    return true;
  }, Report::kSilent);
}
