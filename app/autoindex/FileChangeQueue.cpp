// The pending change queue and its intake rules (see FileChangeQueue.h).
#include "autoindex/FileChangeQueue.h"

#include <algorithm>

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
// Applied as a rescan of the folder's subfolders.
bool IsFolderLevel(const CFileChange& c) { return !IsStatusKind(c.kind) && (c.kind == ckFolderOp || c.name.empty()); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string WithoutSlash(std::string path) {
  if (path.size() > 1) CFileHelper::RemoveTrailingBackSlash(path);
  return path;
}

// `path` with the entry `from` (a full path without the final "/") and what
// lies below it renamed to `to`; false when `path` lies elsewhere.
bool Moved(std::string& path, const std::string& from, const std::string& to) {
  if (path == from || path == from + "/") {
    path = to + path.substr(from.size());
    return true;
  }
  if (!StartsWith(path, from + "/")) return false;
  path = to + path.substr(from.size());
  return true;
}

// A waiting change rewritten for the rename of `from` to `to`; false when
// it concerns neither the entry nor anything below it.
bool Retarget(CFileChange& c, const std::string& from, const std::string& to) {
  if (IsStatusKind(c.kind)) return false;
  if (c.kind == ckFileRename) {
    const bool a = Moved(c.oldPath, from, to), b = Moved(c.name, from, to);
    if (a) {  // its old side moved: the folder it was in is the old side's folder now
      std::string folder, name;
      CFileHelper::SplitPathFile(WithoutSlash(c.oldPath), folder, name);
      c.path = folder;
    }
    return a || b;
  }
  if (Moved(c.path, from, to)) return true;
  if (c.name.empty() || c.path + c.name != from) return false;
  // The entry itself, reported by its name in its folder.
  if (CFileHelper::DoesFolderExist(to)) {
    c.path = to + "/";
    c.name.clear();
  } else {
    CFileHelper::SplitPathFile(to, c.path, c.name);
  }
  return true;
}

}  // namespace

void CFileChangeQueue::DoCount(const CFileChange& c, int delta) {
  if (!IsFileLevel(c)) return;
  auto it = perFolder_.find(c.path);
  if (delta > 0) {
    ++perFolder_[c.path];
  } else if (it != perFolder_.end() && --it->second <= 0) {
    perFolder_.erase(it);
  }
}

// True when the rename is taken care of (merged, or placed in the list).
bool CFileChangeQueue::FollowRename(CFileChange& rename) {
  const std::string from = WithoutSlash(rename.oldPath), to = WithoutSlash(rename.name);
  if (from.empty() || to.empty() || from == to) return false;
  // A waiting rename that brought the entry to `from` takes it on to `to`.
  bool merged = false;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (it->kind != ckFileRename || WithoutSlash(it->name) != from) continue;
    keys_.erase(Key(*it));
    it->name = to;
    if (WithoutSlash(it->oldPath) == to) {  // renamed back: nothing to do for it
      list_.erase(it);
    } else {
      keys_.insert(Key(*it));
    }
    merged = true;
    break;
  }
  // Everything waiting at or below `from` is rewritten; the rename goes
  // before the oldest of them, before any change already named below `to`
  // (a back end that names folders as they are when the events are read
  // reports entries made before the rename under the new name), and before
  // a rescan of the folder either name is in (which would see the rename as
  // one folder gone and another come, and delete the rows it keeps).
  std::string oldParent, newParent, entry;
  CFileHelper::SplitPathFile(from, oldParent, entry);
  CFileHelper::SplitPathFile(to, newParent, entry);
  std::ptrdiff_t oldest = -1;  // index of the oldest change rewritten and kept
  for (size_t i = 0; i < list_.size();) {
    CFileChange& c = list_[i];
    if (IsWalk(c)) {  // a folder walk: its folder takes the new name
      const bool moved = FollowWalk(c, from, to);
      if (moved && c.files == 0) {  // merged into the walk waiting under the new name
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (moved || (!merged && (c.path == oldParent || c.path == newParent))) oldest = static_cast<std::ptrdiff_t>(i);
      ++i;
      continue;
    }
    const std::string before = Key(c);
    CFileChange moved = c;
    if (!Retarget(moved, from, to)) {
      CFileChange probe = c;
      if (!merged && (Retarget(probe, to, to) || (IsFolderLevel(c) && (c.path == oldParent || c.path == newParent))))
        oldest = static_cast<std::ptrdiff_t>(i);
      ++i;
      continue;
    }
    keys_.erase(before);
    DoCount(c, -1);
    if (!keys_.insert(Key(moved)).second) {  // the same change waits already under the new name
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    DoCount(moved, +1);
    c = std::move(moved);
    oldest = static_cast<std::ptrdiff_t>(i);
    ++i;
  }
  if (merged) return true;
  if (oldest < 0) return false;
  if (!keys_.insert(Key(rename)).second) return true;
  ++distinct_;
  list_.insert(list_.begin() + oldest + 1, std::move(rename));
  return true;
}

// A waiting walk entry for the rename of `from` to `to`: its folder takes
// the new name. When a walk of that name waits already, the two become one
// and `walk.files` is left 0 for the caller to drop the entry.
bool CFileChangeQueue::FollowWalk(CFileChange& walk, const std::string& from, const std::string& to) {
  std::string path = walk.path;
  if (!Moved(path, from, to)) return false;
  auto node = walks_.extract(walk.path);
  auto there = walks_.find(path);
  if (there != walks_.end()) {
    there->second.files += node.mapped().files;
    there->second.since = std::min(there->second.since, node.mapped().since);
    there->second.last = std::max(there->second.last, node.mapped().last);
    ++walked_;  // one entry fewer for the same changes
    walk.files = 0;
    return true;
  }
  node.key() = path;
  walks_.insert(std::move(node));
  walk.path = std::move(path);
  return true;
}

int CFileChangeQueue::FileChangesOf(const std::string& folder) const {
  auto it = perFolder_.find(folder);
  return it == perFolder_.end() ? 0 : it->second;
}

std::vector<CFileChange> CFileChangeQueue::Waiting() const {
  std::vector<CFileChange> out(list_.rbegin(), list_.rend());
  for (CFileChange& c : out)
    if (IsWalk(c)) c.files = WalkedChangesOf(c.path);
  return out;
}

int CFileChangeQueue::WalkedChangesOf(const std::string& folder) const {
  auto it = walks_.find(folder);
  return it == walks_.end() ? 0 : it->second.files;
}

// The file changes of `folder` leave the list; one walk entry takes the
// place of the oldest of them, so that it keeps its turn among the other
// changes (a rename reported after them is still applied after it).
void CFileChangeQueue::DoStartWalk(const std::string& folder) {
  FolderWalk walk;
  CFileChange entry;
  std::deque<CFileChange> kept;
  size_t at = 0;  // where the entry goes among the changes kept
  for (CFileChange& c : list_) {  // newest first
    if (!(IsFileLevel(c) && c.path == folder)) {
      kept.push_back(std::move(c));
      continue;
    }
    keys_.erase(Key(c));
    if (walk.files++ == 0) walk.last = c.tick;
    walk.since = c.tick;
    entry.kind = c.kind;
    at = kept.size();
  }
  if (walk.files == 0) return;
  entry.tick = walk.since;
  entry.path = folder;
  entry.files = 1;
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  list_.swap(kept);
  perFolder_.erase(folder);
  walked_ += walk.files - 1;
  walks_[folder] = walk;
}

bool CFileChangeQueue::WalkReady(const CFileChange& c, Clock::time_point now,
                                 std::chrono::milliseconds minAge) const {
  auto it = walks_.find(c.path);
  if (it == walks_.end()) return true;
  return now - it->second.last >= std::max<std::chrono::milliseconds>(minAge, kFolderWalkQuiet) ||
         now - it->second.since >= kFolderWalkMaxWait;
}

bool CFileChangeQueue::Add(CFileChange change) {
  ++total_;
  if (change.kind == ckFileRename && FollowRename(change)) return true;
  if (IsFileLevel(change)) {
    auto walk = walks_.find(change.path);
    if (walk != walks_.end()) {  // the folder's walk waits: it takes the change in
      ++walk->second.files;
      walk->second.last = std::max(walk->second.last, change.tick);
      ++walked_;
      ++distinct_;
      return true;
    }
  }
  if (!keys_.insert(Key(change)).second) return false;  // waits already
  ++distinct_;
  DoCount(change, +1);
  const bool fileLevel = IsFileLevel(change);
  const std::string folder = fileLevel ? change.path : std::string();
  list_.push_front(std::move(change));
  if (fileLevel && FileChangesOf(folder) >= kFolderWalkAt) DoStartWalk(folder);
  return true;
}

bool CFileChangeQueue::TakeReady(Clock::time_point now, std::chrono::milliseconds minAge, CFileChange* out) {
  for (auto it = list_.end(); it != list_.begin();) {
    --it;
    if (IsWalk(*it)) {
      if (!WalkReady(*it, now, minAge)) continue;  // the folder is still busy
    } else if (!IsStatusKind(it->kind) && now - it->tick < minAge) {
      return false;
    }
    *out = std::move(*it);
    list_.erase(it);
    if (IsWalk(*out)) {
      auto walk = walks_.find(out->path);
      if (walk != walks_.end()) {
        out->files = walk->second.files;
        walked_ -= walk->second.files - 1;
        walks_.erase(walk);
      }
    } else {
      keys_.erase(Key(*out));
      DoCount(*out, -1);
    }
    return true;
  }
  return false;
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
    const bool oldIndexed = DoIndexed(oldFolder), newIndexed = DoIndexed(newFolder);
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
    if (!DoIndexed(path)) return;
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

bool CMonitorChangeHandler::DoIndexed(const std::string& folder) {
  return paths_->DetermineOp(folder) == pmIndex && paths_->ContainsOmitFolder(folder);
}

void CMonitorChangeHandler::IgnoreFolder(std::string folder) {
  CFileHelper::EnsureTrailingBackSlash(folder);
  ignored_.push_back(std::move(folder));
}
