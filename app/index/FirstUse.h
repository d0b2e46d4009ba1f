// What a new index database is given before it is first used: the default
// index paths and omit folders, and the default set of extensions whose text
// is indexed (FtsExt). Nothing is indexed; a reindex then finds everything in
// place.
#pragma once

#include <string>
#include <vector>

#include "util/Status.h"

class CLogMgr;
class MAdoDb;

// The extensions (ExtID) whose text a new index reads: every text (100) and
// media (500) type of the Extension table, less the text types that are
// mostly noise (logs, project and settings files), plus the document,
// archive, mail and web types. Extensions the table does not hold are left
// out. The result is the PDF reader's code (1: the page reader of kind 200); 2
// when the extensions cannot be read (logged).
int GetDefaultFullTextExts(MAdoDb& db, std::vector<int>& extIds, CLogMgr* log);

// Whether the database has not been given its path lists yet: both
// SettingPath and SettingPathOmit are empty. False when that cannot be read.
bool NeedsFirstUseDefaults(MAdoDb& db, bool* needed);
// The statements NeedsFirstUseDefaults runs, in its order.
std::vector<std::string> FirstUseDefaultsSqls();

// Stores the default path lists and the default full-text extensions in one
// transaction, unless the path lists were stored meanwhile. `programFolder`
// (the per-user data folder) is excluded from indexing. True when the
// database holds its lists afterwards; the status says why not.
[[nodiscard]] util::Status StoreFirstUseDefaults(MAdoDb& db, const std::string& programFolder, CLogMgr* log);
