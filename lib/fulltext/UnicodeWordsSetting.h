// The index's "Unicode words" setting: whether its words are split by the
// byte classes (the default) or as words of every language. It lives in
// the index (SysSetting 15), so every process that indexes into or searches
// the same index splits words the same way. An index made before the
// setting existed has no row and reads as off.
#pragma once

#include <string>

#include "util/Status.h"

class MAdoDb;

// The setting of the open index; off when it cannot be read.
bool ReadUnicodeWords(MAdoDb& db);
// The statement ReadUnicodeWords runs.
std::string UnicodeWordsSql();

// Stores the setting (adding its row when the index has none).
bool WriteUnicodeWords(MAdoDb& db, bool on);

// Changes the setting of an index that may hold words already: in one
// transaction, the word counts, words, word-id cache and wildcard plans are
// emptied and every file is marked changed, so the next reindex reads all
// files again with the new splitting (names, folders and file rows stay).
// Whether the setting was changed (false when it is already `on`, and then
// nothing is done), or why it could not be.
util::StatusOr<bool> ChangeUnicodeWords(MAdoDb& db, bool on);
