// Editing and saving one path list.
#include "index/MapPath.h"

#include <algorithm>

#include "db/AdoDb.h"
#include "paths/PathText.h"
#include "platform/MessageBox.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

void ShowError(const std::string& text) {
  platform::ShowMessageBox(kAppName, "", text, platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

// The flag is fixed for the object's life and chooses the table, the columns read and written, and
// whether includeFiles counts at all; in an omit list it stays at its default 1 and is never
// compared.
CMap_Path::CMap_Path(bool omitList) : omit_(omitList) {}

// Rows are appended to whatever the list already holds, and a row whose identity is already held
// is skipped, so the held entry keeps its edits and is not duplicated. The result is the reader's
// own success value.
bool CMap_Path::LoadAll(MAdoDb* db) {
  if (!db) {
    ShowError("Error in CMap_Path:  Could not LoadAll because Database is NULL!");
    return false;
  }
  std::string sql = omit_ ? "SELECT IdxPathID,IdxPath FROM SettingPathOmit"
                          : "SELECT IdxPathID,IdxPath,IncludeFiles FROM SettingPath";
  return db->m_arReader.ForEachRow(sql, [this](MAdoRec& row) {
    Entry e;
    e.idxPathID = row.Get_i(0);
    if (FindId(e.idxPathID)) return true;
    e.idxPath = row.Get_s(1);
    // Both fields take the stored value, so a just-loaded entry never counts as changed in
    // HasChanges or Save.
    if (!omit_) e.includeFiles = e.includeFilesLoaded = row.Get_i(2);
    entries_.push_back(std::move(e));
    return true;
  });
}

// Compares without trimming, so callers pass trimmed text. Deleted entries are found too, which
// lets Add revive them and keeps Remove from marking one twice.
CMap_Path::Entry* CMap_Path::FindTextMutable(const std::string& text) {
  for (Entry& e : entries_)
    if (pathtext::EqualNoCase(e.idxPath, text)) return &e;
  return nullptr;
}

const CMap_Path::Entry* CMap_Path::FindText(const std::string& text) const {
  return const_cast<CMap_Path*>(this)->FindTextMutable(pathtext::Trim(text));
}

CMap_Path::Entry* CMap_Path::FindId(int id) {
  for (Entry& e : entries_)
    if (e.idxPathID == id) return &e;
  return nullptr;
}

bool CMap_Path::Add(const std::string& text, int includeFiles, bool quiet) {
  std::string path = pathtext::Trim(text);
  if (path.empty()) return false;
  // Example: stored "/home/" loaded with flag 1, removed, then added with 0. It is live again, its
  // identity leaves deletes_ so Save issues no DELETE, and since 0 differs from the loaded 1, Save
  // writes an UPDATE.
  if (Entry* found = FindTextMutable(path)) {
    if (found->deleted) {
      found->deleted = false;
      found->includeFiles = includeFiles;
      deletes_.erase(std::remove(deletes_.begin(), deletes_.end(), found->idxPathID), deletes_.end());
      return true;
    }
    if (!quiet)
      platform::ShowMessageBox(kAppName, "",
                               StrFormat("Your requested %s was added earlier.", omit_ ? "Folder" : "Path"),
                               platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
  }
  Entry e;
  // Placeholders run -1, -2, -3 and are never reused, even after Remove erases one, so each new
  // entry keeps a distinct negative identity until Save replaces it.
  e.idxPathID = nextPlaceholder_--;
  e.idxPath = path;
  e.includeFiles = includeFiles;
  e.includeFilesLoaded = includeFiles;
  entries_.push_back(std::move(e));
  return true;
}

bool CMap_Path::Remove(const std::string& text) {
  Entry* found = FindTextMutable(pathtext::Trim(text));
  if (!found || found->deleted) return false;
  // A new entry has no row to delete, so it is erased outright; its index is taken from the
  // pointer before erase invalidates it.
  if (found->idxPathID < 0) {
    entries_.erase(entries_.begin() + (found - entries_.data()));
    return true;
  }
  found->deleted = true;
  deletes_.push_back(found->idxPathID);
  return true;
}

// New entries are dropped and stored ones marked deleted; one already deleted is not pushed again,
// so deletes_ holds each identity once.
void CMap_Path::RemoveAllEntries() {
  std::vector<Entry> kept;
  for (Entry& e : entries_) {
    if (e.idxPathID < 0) continue;
    if (!e.deleted) {
      e.deleted = true;
      deletes_.push_back(e.idxPathID);
    }
    kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
}

// Deleted entries and placeholders are found too. The flag changes in memory only; Save writes it
// by UPDATE for a stored entry or inside the INSERT for a new one.
bool CMap_Path::SetIncludeFiles(int idxPathID, int includeFiles) {
  Entry* found = FindId(idxPathID);
  if (!found) {
    ShowError(StrFormat("Cannot edit Path!  Provided nPathID=%d cannot be located.\r\n\r\nPlease report this error!",
                        idxPathID));
    return false;
  }
  found->includeFiles = includeFiles;
  return true;
}

int CMap_Path::LiveCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.deleted; }));
}

// True for any pending delete, any live new entry, or, in the index path list only, a live entry
// whose flag differs from the loaded one.
bool CMap_Path::HasChanges() const {
  if (!deletes_.empty()) return true;
  for (const Entry& e : entries_)
    if (!e.deleted && (e.idxPathID < 0 || (!omit_ && e.includeFiles != e.includeFilesLoaded))) return true;
  return false;
}

std::vector<CMap_Path::ListRow> CMap_Path::FillList(int& selected) const {
  std::vector<ListRow> rows;
  for (const Entry& e : entries_) {
    if (e.deleted) continue;
    ListRow row;
    row.idxPathID = e.idxPathID;
    row.idxPath = e.idxPath;
    if (!omit_) {
      row.include = e.includeFiles ? "Include" : "Omit";
      bool exists = CFileHelper::DoesFolderExist(e.idxPath);
      row.exists = exists ? "1" : "0";
      row.highlight = !exists;
    }
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
    std::string la = pathtext::Lower(a.idxPath), lb = pathtext::Lower(b.idxPath);
    // Sorted without regard to case, with ties broken by exact text: "/Data/" comes before
    // "/data/" because 'D' sorts below 'd'.
    return la != lb ? la < lb : a.idxPath < b.idxPath;
  });
  // Example: selected 5 with 3 rows becomes 2, and no rows give -1. A value below the last row,
  // negative ones included, is left as it is.
  if (selected >= static_cast<int>(rows.size())) selected = static_cast<int>(rows.size()) - 1;
  if (rows.empty()) selected = -1;
  return rows;
}

bool CMap_Path::SaveData(MAdoDb* db, std::string& errors) {
  SaveResult saved = Save(db);
  errors += saved.status.message();
  return saved.wrote;
}

CMap_Path::SaveResult CMap_Path::Save(MAdoDb* db) {
  if (!db) {
    ShowError("CMap_Path Error: SaveData failed because Database is NULL!");
    // The message box has said it; the caller's text holds failed statements only.
    return {false, util::Status::InvalidArgument("")};
  }
  bool wrote = false;
  std::string errors;
  auto run = [&](const std::string& sql) {
    if (db->Exec_NoRowCt(sql, Report::kLog)) {
      wrote = true;
      return true;
    }
    StrAppendFormat(errors, "Path Error: SQL failed: [%s]\r\n", sql.c_str());
    return false;
  };

  std::string in;
  // Deleted entries leave memory only once the DELETE succeeded; when GenInClause returns false,
  // no DELETE runs.
  if (CSqlHelper::GenInClause(deletes_, in) &&
      run(StrFormat("DELETE FROM %s WHERE IdxPathID IN(%s)", Table(), in.c_str()))) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.deleted; }),
                   entries_.end());
  }
  deletes_.clear();

  for (Entry& e : entries_) {
    if (e.deleted) continue;
    std::string quoted = CSqlHelper::Quoted(pathtext::Trim(e.idxPath));
    if (e.idxPathID < 0) {
      std::string sql = omit_ ? StrFormat("INSERT INTO SettingPathOmit(IdxPath) VALUES(%s)", quoted.c_str())
                              : StrFormat("INSERT INTO SettingPath(IdxPath,IncludeFiles)VALUES(%s,%d)",
                                          quoted.c_str(), e.includeFiles);
      // Once stored the entry takes its identity, so a second save does
      // not insert it again.
      int id = 0;
      // If the INSERT or the identity query fails, the entry keeps its placeholder, so a later
      // Save tries the insert again.
      if (run(sql) && db->QueryIdentity(id, Report::kSilent)) {
        e.idxPathID = id;
        e.includeFilesLoaded = e.includeFiles;
      }
    } else if (!omit_ && e.includeFiles != e.includeFilesLoaded) {
      // The path is rewritten along with the flag. The loaded flag is updated only on success, so
      // a failed UPDATE is retried on the next save.
      if (run(StrFormat("UPDATE SettingPath SET IdxPath=%s, IncludeFiles=%d WHERE IdxPathID=%d", quoted.c_str(),
                        e.includeFiles, e.idxPathID)))
        e.includeFilesLoaded = e.includeFiles;
    }
  }
  // wrote may be true next to an error status: statements that succeeded before or after a failed
  // one stay written unless the caller rolls back.
  if (!errors.empty()) return {wrote, util::Status::DbError(errors)};
  return {wrote, util::Status::OK()};
}
