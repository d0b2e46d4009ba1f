// Renames seen by the auto-index monitor: a renamed folder keeps its rows and
// only its stored folder names change (with every stored folder below it);
// a renamed file keeps its row under the new name. What was not stored yet
// is indexed as new.
#include <vector>

#include "db/AdoDb.h"
#include "finder/FileFind.h"
#include "log/LogMgr.h"
#include "util/FileHelper.h"
#include "util/Format.h"

namespace {
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

FfeResult MFileFind::ReindexRename(CFileFind_Core& core, int& kind, const std::string& newFull,
                                   const std::string& oldFull) {
  if (!db_) return ffeNone;
  const bool folder = CFileHelper::DoesFolderExist(newFull);
  FclLog(StrFormat("Rename.%s: [%s] to [%s]...", folder ? "Folder" : "File", oldFull.c_str(), newFull.c_str()));
  if (folder) {
    std::string newFolder = newFull, oldFolder = oldFull;
    CFileHelper::EnsureTrailingBackSlash(newFolder);
    CFileHelper::EnsureTrailingBackSlash(oldFolder);
    return _ReindexRename_Folder(core, kind, newFolder, oldFolder);
  }

  std::string oldFolder, oldName, newFolder, newName;
  CFileHelper::SplitPathFile(oldFull, oldFolder, oldName);
  CFileHelper::SplitPathFile(newFull, newFolder, newName);
  LoadPathMap();
  int pathId = -1, fileId = -1;
  db_->Prep_Reset();
  bool found;
  if (pathMap_.Lookup(oldFolder, pathId)) {
    db_->Prep_Set(pathId);
    db_->Prep_Set_s(275, oldName);
    found = db_->QueryOneInt("SELECT U.FileID FROM Uri U WHERE U.PathID = ? AND U.UriExtText=?", fileId, Report::kSilent);
  } else {
    FclLog("> SLOW PathID lookup");
    db_->Prep_Set_s(275, oldName);
    db_->Prep_Set_s(1024, oldFolder);
    found = db_->QueryOneInt(
        "SELECT U.FileID FROM Uri U, Path P WHERE U.PathID = P.PathID AND U.UriExtText=? AND P.Path=?", fileId,
        Report::kSilent);
  }
  // The stored row moves only within its folder; a file that went to
  // another folder, or was not stored, is indexed where it is now.
  if (!found || fileId < 0 || newFolder != oldFolder) {
    FclLog("> Adding new File...");
    kind = 0;
    if (found && fileId >= 0 && indexer_.DeleteOneFile(fileId)) ++results_.deleted;
    core.fileName = newName;
    FfeResult r = ReindexChild(core, newFolder, false);
    core.fileName.clear();
    return r;
  }
  db_->Prep_Reset();
  db_->Prep_Set_s(275, newName);
  db_->Prep_Set(fileId);
  if (db_->Exec("UPDATE Uri SET UriExtText=? WHERE FileID=?") > 0) {
    ++results_.changed;
    return ffeDone;
  }
  return ffeNone;
}

FfeResult MFileFind::_ReindexRename_Folder(CFileFind_Core& core, int& kind, const std::string& newFolder,
                                           const std::string& oldFolder) {
  kind = 6;
  LoadPathMap();
  std::vector<std::pair<std::string, int>> moved;
  for (auto [path, pathId] : pathMap_)
    if (StartsWith(path, oldFolder)) moved.emplace_back(path, pathId);
  int renamed = 0;
  for (const auto& [path, pathId] : moved) {
    const std::string now = newFolder + path.substr(oldFolder.size());
    pathMap_.RemoveKey(path);
    db_->Prep_Reset();
    db_->Prep_Set_s(1024, now);
    db_->Prep_Set(pathId);
    if (db_->Exec("UPDATE Path SET Path=? WHERE PathID=?") > 0) {
      ++renamed;
      ++results_.changed;
      pathMap_.SetAt(now, pathId);
    }
  }
  if (renamed > 0) {
    pathMap_.GrowWhenFull();
    pathsChanged_ = true;
    NotifyPaths_InsertDelete();
    FclLog(StrFormat("_ReindexRename_Folder()\r\nOldParent=%s\r\nNewParent=%s\r\nRenamedFolders=[%d]",
                      oldFolder.c_str(), newFolder.c_str(), renamed));
    return ffeDone;
  }
  FclLog("> Adding new Folder...");
  kind = 5;
  core.fileName.clear();
  return ReindexChild(core, newFolder, true);
}
