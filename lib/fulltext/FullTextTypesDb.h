// Where the reader kinds meet the database: the descriptions shown to the
// user are rows of the FtsApp table, written at install. Kept apart from
// FullTextTypes so that the kinds and the readers need no database.
#pragma once

class CFullTextTypes;
class MAdoDb;

// Fills `types` with FtsAppDesc and FtsAppOverview of every FtsApp row;
// rows of ids that are no known kind are skipped. False when the statement
// fails (the descriptions loaded before stay).
bool LoadFtsAppRows(MAdoDb& db, CFullTextTypes& types);
