// The editor of one path list: either the index paths (SettingPath: folders
// with their include flag) or the omit folders (SettingPathOmit: bare folder
// names). It holds the list while it is edited, checks additions, and saves
// the changes: deletes of stored entries, inserts of new ones, updates of
// changed include flags.
#pragma once

#include <string>
#include <vector>

#include "util/Status.h"

class MAdoDb;

class CMap_Path {
 public:
  struct Entry {
    int idxPathID = 0;          // stored identity, or a negative placeholder
    std::string idxPath;        // folder path, or folder name
    int includeFiles = 1;       // index paths only
    int includeFilesLoaded = 1; // as loaded, to see whether it changed
    bool deleted = false;
  };
  // One row of the list shown to the user.
  struct ListRow {
    int idxPathID = 0;
    std::string idxPath;
    std::string include;  // "Include" / "Omit" (index paths only)
    std::string exists;   // "1" / "0" (index paths only)
    bool highlight = false;  // the folder is missing
  };

  // `omitList`: the list holds omit folders, not index paths.
  explicit CMap_Path(bool omitList);

  bool IsOmitList() const { return omit_; }

  // Loads the stored entries; an identity already held is not loaded twice.
  bool LoadAll(MAdoDb* db);

  // Adds an entry (text trimmed). An entry of the same text (in any case)
  // that was removed comes back with the new flag; a live one shows the
  // "added earlier" message (unless `quiet`) and nothing is added. False
  // when nothing was added or revived.
  bool Add(const std::string& text, int includeFiles = 1, bool quiet = false);
  // Removes the entry of this text (in any case): a new one is dropped, a
  // stored one marked deleted. False when there is none.
  bool Remove(const std::string& text);
  // Changes the include flag of the entry with this identity.
  bool SetIncludeFiles(int idxPathID, int includeFiles);
  // Marks every entry deleted and drops the new ones (the start of the
  // defaults).
  void RemoveAllEntries();

  // The live entries, sorted by text; `selected` (the row selected before)
  // is clamped to the last row (-1 when the list is empty).
  std::vector<ListRow> FillList(int& selected) const;

  // Writes the changes. A failed statement adds a line "Path Error: SQL
  // failed: [...]" to the status and the rest still run; `wrote` tells
  // whether anything was deleted or written.
  struct SaveResult {
    bool wrote = false;
    util::Status status;
  };
  SaveResult Save(MAdoDb* db);
  // The same, with the failed lines appended to `errors`; true when anything
  // was deleted or written.
  bool SaveData(MAdoDb* db, std::string& errors);

  // The entries, deleted ones included.
  const std::vector<Entry>& Entries() const { return entries_; }
  int LiveCount() const;
  const Entry* FindText(const std::string& text) const;
  bool HasChanges() const;

 private:
  Entry* FindTextMutable(const std::string& text);
  Entry* FindId(int id);
  const char* Table() const { return omit_ ? "SettingPathOmit" : "SettingPath"; }

  bool omit_;
  std::vector<Entry> entries_;  // in the order they were loaded or added
  std::vector<int> deletes_;    // identities of stored entries removed
  int nextPlaceholder_ = -1;
};
