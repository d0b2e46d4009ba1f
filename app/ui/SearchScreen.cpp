// The search screen's choices, its file-type groups and the messages it
// answers.
#include "ui/SearchScreen.h"

#include <strings.h>

#include <filesystem>

#include "db/AdoDb.h"
#include "platform/Messages.h"
#include "ui/SearchScreenOptions.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

// A read of the index that failed, with what was being read before the
// database's own text.
util::Status ReadFailed(const MAdoDb& db, const std::string& what) {
  // The caller's text ends in ": ", so the database's message follows it directly.
  return util::Status::DbError(what + db.LastStatus().message());
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// The folder as the index stores it: absolute, "." and ".." resolved
// (unless wildcards stand in it), with the trailing "/" of a folder that
// exists. The letter case stays as typed.
std::string AbsoluteFolder(const std::string& typed) {
  // An empty folder stays empty: it means every folder.
  if (typed.empty()) return typed;
  std::string path = typed;
  // A relative path is put after the current folder. Example: cwd "/home/a" and "docs/../x" give
  // "/home/a/docs/../x". If the current folder cannot be read, the path stays relative.
  if (path[0] != '/') {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (!ec) {
      CFileHelper::EnsureTrailingBackSlash(cwd);
      path = cwd + path;
    }
  }
  // A path with '*' or '?' is kept as built, with no normalizing and no trailing "/" added.
  if (!HasWildcard(path)) {
    // A trailing "/" the user typed is noted before normalizing, so it is put back even when the
    // folder does not exist. Example: "/home/a/docs/../x" becomes "/home/a/x", and gets its "/" if
    // it was typed or if that folder exists.
    const bool slash = path.back() == '/';
    path = std::filesystem::path(path).lexically_normal().string();
    if (slash || CFileHelper::DoesFolderExist(path)) CFileHelper::EnsureTrailingBackSlash(path);
  }
  return path;
}

// "12" -> 12; anything else -> -1.
int GroupNumber(const std::string& text) {
  // Nine digits at most keep the value within an int (999999999). "007" gives 7; "", "12a" and
  // "-3" give -1.
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

CSearchScreen::CSearchScreen(MAdoDb& db, CLogMgr& log, const SearchSettings& settings)
    : db_(db), log_(log), settings_(settings) {
  // The engine reads the index and fills this screen's own list.
  engine_.SetDatabase(&db_);
  engine_.SetList(&list_);
  list_.Setup_SetMinMax(kMinListRows, kMaxSearchRows);
  list_.SetEmptyText(kEmptyListText);
}

void CSearchScreen::SetFolder(const std::string& folder) {
  std::string path = AbsoluteFolder(folder);
  // A file given as the folder: its folder, and its name as the pattern.
  if (!path.empty() && !HasWildcard(path) && path.back() != '/' && CFileHelper::DoesFileExist(path)) {
    std::string dir, file;
    CFileHelper::SplitPathFile(path, dir, file);
    path = dir;
    // The file's name becomes the pattern only when neither a pattern nor a group is set, because
    // a group stands in for the name.
    if (name_.empty() && domainId_ < 0) name_ = file;
  }
  folder_ = path;
}

void CSearchScreen::SetNamePattern(const std::string& pattern) {
  name_ = pattern;
  // An empty pattern leaves the chosen group as it is.
  if (!name_.empty()) {
    domainId_ = -1;
    domainName_.clear();
    domainExts_.clear();
  }
  // A pattern with a folder in front of it, when no folder is chosen.
  if (folder_.empty() && name_.find('/') != std::string::npos) {
    std::string dir, file;
    CFileHelper::SplitPathFile(name_, dir, file);
    name_ = file;
    folder_ = AbsoluteFolder(dir);
  }
}

util::StatusOr<std::vector<DomainGroupInfo>> CSearchScreen::ListDomainGroups() {
  std::vector<DomainGroupInfo> out;
  const bool ok = db_.m_arReader.ForEachRow(
      "SELECT DgID,Grp FROM DomainGroup ORDER BY DgID",
      [&](MAdoRec& r) {
        DomainGroupInfo g;
        g.id = r.Get_i(0);
        r.Get_s(g.name, 1);
        out.push_back(std::move(g));
        return true;
      },
      Report::kSilent);
  // The read is silent, so its failure reaches the caller only through this status.
  if (!ok) return ReadFailed(db_, "cannot read the file-type groups: ");
  return out;
}

util::Status CSearchScreen::SetDomain(const std::string& group) {
  // Clearing the group leaves the name pattern untouched.
  if (group.empty()) {
    domainId_ = -1;
    domainName_.clear();
    domainExts_.clear();
    return util::Status::OK();
  }
  util::StatusOr<std::vector<DomainGroupInfo>> listed = ListDomainGroups();
  if (!listed.ok()) return listed.status();
  const std::vector<DomainGroupInfo>& groups = *listed;
  // Text that is not a number gives -1. The loop matches by id or by name in any letter case, and
  // the last match wins.
  const int number = GroupNumber(group);
  const DomainGroupInfo* found = nullptr;
  for (const DomainGroupInfo& g : groups)
    if (g.id == number || strcasecmp(g.name.c_str(), group.c_str()) == 0) found = &g;
  if (!found) {
    std::string error = "no file-type group \"" + group + "\"; the groups are:";
    for (const DomainGroupInfo& g : groups) error += StrFormat("\n  %d  %s", g.id, g.name.c_str());
    return util::Status::NotFound(error);
  }
  std::vector<unsigned> exts;
  // The extensions are read before any member changes, so a failed read leaves the previous group
  // in place.
  if (!db_.m_arReader.SelectRows(StrFormat("SELECT ExtID FROM DomainExt WHERE DgID=%d", found->id), exts))
    return ReadFailed(db_, "cannot read the extensions of the group: ");
  domainId_ = found->id;
  domainName_ = found->name;
  domainExts_ = std::move(exts);
  // Choosing a group clears the pattern, as SetNamePattern clears the group.
  name_.clear();
  return util::Status::OK();
}

void CSearchScreen::SetExtFilter(const std::string& ext) {
  // "pdf" becomes ".pdf"; ".pdf" and "" stay as given.
  ext_ = ext.empty() || ext[0] == '.' ? ext : "." + ext;
}

std::string CSearchScreen::RowPath(int row) const {
  const CSearchResults& results = engine_.Results();
  // A row outside 0..Count()-1 gives "".
  if (row < 0 || row >= results.Count()) return {};
  return results.Row(row).Folder + results.Row(row).Name;
}

void CSearchScreen::ClearCaches() {
  // The list's rows, the engine's folders and its word ids are all dropped, so the next search
  // reads them from the index again.
  list_.GetCache().Empty();
  engine_.GetPathCache().RemoveAll();
  engine_.IndexChanged();
}

eScreenRequest CSearchScreen::HandleMessage(const platform::Message& msg) {
  // Each message id is registered once, on the first call, and kept for the life of the process.
  static const uint32_t kExit = platform::RegisterWindowMessage(kMsgExitNow);
  static const uint32_t kShow = platform::RegisterWindowMessage(kMsgShowSearchDlg);
  static const uint32_t kClear = platform::RegisterWindowMessage(kMsgPathsClearCache);
  if (msg.id == kExit) return eScreenRequest::kExit;
  if (msg.id == kShow) return eScreenRequest::kComeForward;
  if (msg.id == kClear) {
    ClearCaches();
    return eScreenRequest::kCachesCleared;
  }
  // Any other message asks nothing of the screen.
  return eScreenRequest::kNone;
}
