// The stored Uri rows of one folder, loaded with one query so that every file
// found on disk is compared in memory. Rows are keyed by name + "<" +
// ExternalID ("report.txt<0"; items inside a container file carry their own
// id), and the items of containers are also kept in a map of their own. The
// folder walk removes each row it meets again; what remains at the end of
// the folder is gone from disk and is deleted. Container readers (kind 1100)
// use it to mark the items they find unchanged as seen.
#pragma once

#include <string>
#include <string_view>

#include "fulltext/FileObject.h"
#include "util/HashMap.h"

class CFullTextIndexer;
class MAdoDb;

class CFileInfoBuffer {
 public:
  using Map = util::HashMap<std::string, CFileInfo, util::TextKey>;

  explicit CFileInfoBuffer(MAdoDb* db = nullptr) : db_(db) {}
  void SetDatabase(MAdoDb* db) { db_ = db; }

  // Empties both maps and loads the rows of the folder: by `pathId`, or by
  // the folder's text when `pathId` is -1; only the row of `name` when one
  // is given. False when the query failed.
  bool BufferFilesAtPath(const std::string& folder, const std::string& name, int pathId);

  // The row of name + ExternalID, or null.
  CFileInfo* GetFileInfo(std::string_view name, int externalId);
  // Adds or replaces a row.
  void SetFileInfo(std::string_view name, const CFileInfo& info);
  // Removes the row; with `withItems` also every container item stored
  // under the name (items are named "#folder: subject> <container name>";
  // the subject and the name may hold ">" themselves).
  bool RemoveFileInfo(std::string_view name, int externalId, bool withItems);
  // Deletes the Uri rows (and, on the embedded engine, the word counts) of
  // every row still held, empties the buffer and adds the number deleted to
  // `count`.
  void DeleteRemaining(CFullTextIndexer& indexer, int& count);

  void RemoveAll();
  int GetCount() const { return files_.GetCount(); }
  int GetItemCount() const { return items_.GetCount(); }
  const Map& Files() const { return files_; }

  // "name<id", the key of a row.
  static std::string KeyOf(std::string_view name, int externalId);

 private:
  // KeyOf written into the buffer's own text, which a lookup overwrites:
  // comparing a file with its row allocates nothing.
  std::string_view ScratchKey(std::string_view name, int externalId);

  MAdoDb* db_ = nullptr;
  std::string scratch_;
  Map files_{149};
  Map items_{149};  // rows with ExternalID > 0
};
