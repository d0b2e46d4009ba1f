// The pending change queue and its intake rules (see FileChangeQueue.h).
#include "autoindex/FileChangeQueue.h"

#include "paths/PathMgr.h"
#include "util/FileHelper.h"
#include "util/Format.h"

const char* ChangeKindText(int kind) {
  static const char* const kTexts[] = {"FileAdd",           "FileEdit",         "FileDelete",
                                       "FileRename",        "FolderOp",         "FolderAdd",
                                       "FolderRename",      "AutoIndex Started", "AutoIndex Failed",
                                       "AutoIndex Stopped", "Reloaded Paths / Omit Folders", "Reloaded Extensions"};
  return kind >= 0 && kind <= ckReloadedExts ? kTexts[kind] : "";
}

std::string CFileChangeQueue::Key(const CFileChange& c) {
  return StrFormat("%s$%s.%s$%d", c.path.c_str(), c.name.c_str(), c.oldPath.c_str(), c.kind);
}

namespace {
bool IsFileLevel(const CFileChange& c) { return c.kind <= ckFileDelete && !c.name.empty(); }
}  // namespace

int CFileChangeQueue::FileChangesOf(const std::string& folder) const {
  auto it = perFolder_.find(folder);
  return it == perFolder_.end() ? 0 : it->second;
}

int CFileChangeQueue::TakeFileChangesOf(const std::string& folder) {
  int taken = 0;
  for (auto it = list_.begin(); it != list_.end();) {
    if (IsFileLevel(*it) && it->path == folder) {
      keys_.erase(Key(*it));
      it = list_.erase(it);
      ++taken;
    } else {
      ++it;
    }
  }
  perFolder_.erase(folder);
  return taken;
}

bool CFileChangeQueue::Add(CFileChange change) {
  ++total_;
  if (!keys_.insert(Key(change)).second) return false;  // waits already
  ++distinct_;
  if (IsFileLevel(change)) ++perFolder_[change.path];
  list_.push_front(std::move(change));
  return true;
}

bool CFileChangeQueue::TakeReady(Clock::time_point now, std::chrono::milliseconds minAge, CFileChange* out) {
  if (list_.empty()) return false;
  const CFileChange& oldest = list_.back();
  if (!IsStatusKind(oldest.kind) && now - oldest.tick < minAge) return false;
  *out = std::move(list_.back());
  list_.pop_back();
  keys_.erase(Key(*out));
  if (IsFileLevel(*out)) {
    auto it = perFolder_.find(out->path);
    if (it != perFolder_.end() && --it->second <= 0) perFolder_.erase(it);
  }
  return true;
}

void CMonitorChangeHandler::Take(int kind, std::string path, std::string name, std::string oldPath,
                                 Clock::time_point now) {
  if (!paths_) return;
  if (kind == ckFileRename) {
    // A move across the edge of the indexed folders is an addition on the
    // one side or a removal on the other.
    std::string newFolder, newName, oldFolder, oldName;
    CFileHelper::SplitPathFile(name, newFolder, newName);
    CFileHelper::SplitPathFile(oldPath, oldFolder, oldName);
    const bool oldIndexed = _Indexed(oldFolder), newIndexed = _Indexed(newFolder);
    if (!newIndexed) {
      if (oldIndexed) Take(ckFileDelete, oldFolder, oldName, "", now);
      return;
    }
    if (!oldIndexed) {
      if (CFileHelper::DoesFolderExist(name))
        Take(ckFileAdd, name + "/", "", "", now);
      else
        Take(ckFileAdd, newFolder, newName, "", now);
      return;
    }
  }
  if (!IsStatusKind(kind)) {
    CFileHelper::EnsureTrailingBackSlash(path);
    if (!_Indexed(path)) return;
    for (const std::string& f : ignored_)
      if (path.compare(0, f.size(), f) == 0) return;
    // A folder's own modification waits to see whether more follows in it.
    if (kind == ckFileEdit && name.empty()) {
      pendingFolder_ = path;
      pendingTick_ = now;
    } else if (!pendingFolder_.empty()) {
      if (kind != ckFileRename &&
          (path != pendingFolder_ || now - pendingTick_ > std::chrono::milliseconds(500)))
        queue_.Add(CFileChange{now, pendingFolder_, "", "", ckFolderOp});
      pendingFolder_.clear();
    }
  }
  queue_.Add(CFileChange{now, std::move(path), std::move(name), std::move(oldPath), kind});
}

bool CMonitorChangeHandler::_Indexed(const std::string& folder) {
  return paths_->DetermineOp(folder) == pmIndex && paths_->ContainsOmitFolder(folder);
}

void CMonitorChangeHandler::IgnoreFolder(std::string folder) {
  CFileHelper::EnsureTrailingBackSlash(folder);
  ignored_.push_back(std::move(folder));
}
