// The Path and Extension rows the walk adds as it meets new folders and new
// extensions, and the notice to the search windows when Path rows changed.
#include "finder/FileFind.h"

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "platform/Messages.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

constexpr int kPathParamLength = 255;
constexpr int kExtParamLength = 19;

}  // namespace

bool MFileFind::InsertPath(CFileObject& file, bool& existed) {
  existed = false;
  if (!db_) return false;
  const std::string& folder = file.folder;
  FclLog(StrFormat("InsertPath.Path: [%s]...", folder.c_str()));

  int pathId = -1;
  bool done = InsertPath_Fast(folder, pathId);
  if (!done && pathId == -2) done = _UpdatePathCase(folder, pathId, existed);
  if (!done) done = InsertPath_Slow(folder, pathId);
  if (!done) {
    _AlwaysLog(StrFormat("File not indexed[%s] b/c Path[%s] not INSERTed!", (folder + file.name).c_str(),
                         folder.c_str()));
    done = _UpdatePathCase(folder, pathId, existed);
  }
  if (!done) return false;

  if (!existed) FclLog(StrFormat("InsertPath.PathID: %d...", pathId));
  pathMap_.SetAt(folder, pathId);
  pathMap_.GrowWhenFull();
  if (!existed) pathsChanged_ = true;
  file.PathID = pathId;
  return true;
}

// Through the kept-open insert on Path. A failed update (the row was added
// meanwhile) leaves -2 in `pathId` so that the caller looks for it.
bool MFileFind::InsertPath_Fast(const std::string& folder, int& pathId) {
  pathId = -1;
  if (!pathRsOpen_) {
    if (!db_->Table_OpenRec("Path", pathRs_, Report::kSilent)) {
      _AlwaysLog("Failed Table_OpenRec(Path, m_arPath)");
      return false;
    }
    fPath_ = pathRs_.FieldIndex("Path");
    pathRsOpen_ = true;
  }
  if (!db_->Table_AddNew("Path", pathRs_)) {
    _AlwaysLog("Failed Table_AddNew(m_arPath)");
    return false;
  }
  pathRs_.Set_s(fPath_, folder);
  if (!db_->Table_Update("Path", pathRs_, Report::kSilent)) {
    db_->Table_CancelUpdate(pathRs_);
    pathId = -2;
    return false;
  }
  pathId = pathRs_.Get_i("PathID", -1);
  return pathId > 0;
}

bool MFileFind::InsertPath_Slow(const std::string& folder, int& pathId) {
  if (pathRsOpen_ && db_->Dialect().WritesTableDirect()) {
    pathRs_.Close();
    pathRsOpen_ = false;
  }
  db_->Prep_Reset();
  db_->Prep_Set_s(kPathParamLength, folder);
  if (!db_->Exec_NoRowCt("INSERT INTO Path(Path)VALUES(?)", Report::kSilent)) return false;
  return db_->QueryIdentity(pathId, Report::kSilent) && pathId > 0;
}

// The folder's row exists already (another process added it). Here two
// folders whose names differ only in case are two folders, so only the
// exact spelling is taken; a row that differs in case is never renamed.
bool MFileFind::_UpdatePathCase(const std::string& folder, int& pathId, bool& existed) {
  db_->Prep_Reset();
  db_->Prep_Set_s(kPathParamLength, folder);
  MAdoRec set;
  bool found = false;
  if (db_->Prep_Query("SELECT Path,PathID from Path WHERE Path=?", set, Report::kSilent)) {
    for (; set.IsValid(); set.GoNext()) {
      if (set.Get_s(0) == folder) {
        pathId = set.Get_i(1, -1);
        found = pathId > 0;
        break;
      }
    }
  }
  if (!found) {
    if (log_ && log_->FclIsEnabled()) {
      FclLog("_UpdatePathCase(Parent= " + folder + ")" + db_->LastStatus().message());
      log_->Flush();
    }
    return false;
  }
  unvisited_.RemoveKey(pathId);
  existed = true;
  return true;
}

bool MFileFind::GetExtID(const std::string& ext, int& id) {
  id = -1;
  if (!db_) return false;
  db_->Prep_Reset();
  db_->Prep_Set_s(kExtParamLength, ext);
  return db_->QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, Report::kSilent) && id > 0;
}

// A new extension (lower case, with its period). Extensions longer than the
// column takes are never added (the walk gives such names no extension).
bool MFileFind::_InsertExtension(const CFileObject& file, const std::string& ext, int& id) {
  id = -1;
  if (ext.size() > kMaxExtLength) {
    _AlwaysLog(StrFormat("File[%s] NOT indexed: extension ext[%s] is too long.", (file.folder + file.name).c_str(),
                         ext.c_str()));
    return false;
  }
  db_->Prep_Reset();
  db_->Prep_Set_s(kExtParamLength, ext);
  if (!db_->Exec_NoRowCt_MaxSpeed("INSERT INTO Extension(ExtText,FtsAppID)VALUES(?,0)", Report::kSilent) ||
      !db_->QueryIdentity(id, Report::kSilent))
    GetExtID(ext, id);  // another process may have added it
  if (db_->Dialect().WritesFileInTransaction()) db_->CommitTrans_Auto();
  if (id < 1) {
    _AlwaysLog(StrFormat("File[%s] NOT indexed due to error inserting extension ext[%s].",
                         (file.folder + file.name).c_str(), ext.c_str()));
    return false;
  }
  extMap_.SetAt(ext, id);
  return true;
}

void MFileFind::NotifyPaths_InsertDelete() {
  if (!pathsChanged_) return;
  platform::BroadcastMessage(kMsgPathsClearCache, 1, 0);
  pathsChanged_ = false;
}
