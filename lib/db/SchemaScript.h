// The program's own schema script: the base tables of the index, the 27
// word-count partitions with their keys, word index and cascading foreign
// key, the server's insert functions, and the rows a new database starts
// with (layout version, settings, readers, extensions, domain groups). Run
// on a database that has no table at all.
#pragma once

#include "util/Status.h"

#include <string>
#include <vector>

class MAdoDb;

namespace schemascript {

// Whether the database holds no table. False when that cannot be read.
bool IsEmpty(MAdoDb& db, bool* empty);

// Creates everything in one transaction when the database is still empty
// (checked again inside it, so two processes opening a new database do not
// both create it). Ok when the database is ready (created now or before).
[[nodiscard]] util::Status CreateIfEmpty(MAdoDb& db);

// The statements of one partition: the table with its primary key, the word
// index and the foreign key to FtsWord (ON DELETE CASCADE), and on the
// server the functions spInsertWc_%c and spInsertWc10_%c.
std::vector<std::string> PartitionStatements(bool server, char partition);
// The word index of one partition. It holds the counts too (WordID,
// FileID, UseCt): the files of a word and their counts are read from the
// index alone, in FileID order, without a look-up in the table per file;
// two words then join by merging their files in that order. (A table's
// rows of one word lie on pages all over it: on a server such a look-up
// per file cost more than the whole search on SQLite.)
std::string PartitionWordIndexStatement(char partition);
// Columns of that index.
inline constexpr int kWordIndexColumns = 3;
// The server's insert functions of one partition.
std::vector<std::string> InsertFunctionStatements(char partition);
// The server's insert function of a file row, spInsertUri (made again by
// the upgrade, whose steps change the columns it fills).
std::string InsertUriFunction();

// One extension of a new database: its reader kind (FtsApp id) and the
// largest size, in KB, whose text is indexed (-1: no limit).
struct ShippedExtension {
  const char* ext;
  int ftsAppId;
  int maxSizeKb;
};
const std::vector<ShippedExtension>& ShippedExtensions();
// Extensions whose text a new database indexes (FtsExt).
std::vector<std::string> ShippedFullTextExtensions();
// The shipped extensions of one reader kind, in the table's order.
std::vector<std::string> ShippedExtensionsOfKind(int ftsAppId);
// The text types of this platform's own files that the shipped table adds
// to the common ones (scripts, units, TeX and documentation sources).
std::vector<std::string> PlatformTextExtensions();

}  // namespace schemascript
