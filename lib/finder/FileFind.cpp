// The folder walk: roots, folders and their entries, the listing of the file
// tools, progress and cancel checks.
#include "finder/FileFind.h"

#include <algorithm>
#include <filesystem>

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "paths/PathText.h"
#include "platform/DirList.h"
#include "platform/DirNames.h"
#include "platform/MappedDrives.h"
#include "progress/DlgProgress.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/SortableStringArray.h"
#include "util/StringPattern.h"

namespace {

// Whether a text is well-formed UTF-8. The server engine stores only such
// texts; the embedded one keeps any bytes.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

// The joined list of roots: split at ";" and ",", blanks trimmed, empty
// pieces dropped, sorted byte by byte. The case is kept: the file system sees
// the paths as they are.
std::vector<std::string> MFileFind::SplitRoots(const std::string& roots) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= roots.size()) {
    size_t end = roots.find_first_of(";,", start);
    if (end == std::string::npos) end = roots.size();
    std::string piece = pathtext::Trim(std::string_view(roots).substr(start, end - start));
    if (!piece.empty()) out.push_back(piece);
    start = end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string MFileFind::ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  if (name.size() - dot > kMaxExtLength) return {};
  return name.substr(dot);
}

MFileFind::MFileFind() = default;

MFileFind::~MFileFind() { NotifyPaths_InsertDelete(); }

void MFileFind::Init(MAdoDb* db, CLogMgr* log) {
  db_ = db;
  log_ = log;
  indexer_.Init(db, log);
}

void MFileFind::Attach(CDlgProgress* prog) {
  prog_ = prog;
  indexer_.AttachProgMgr(prog);
}

bool MFileFind::ReloadPathMgr(CPathMgr* paths) {
  pathMgr_ = paths;
  if (!paths) {
    roots_.clear();
    return false;
  }
  bool ok = paths->Reload(db_);
  roots_ = paths->GetRootIncludes();
  return ok;
}

// --- Walking ----------------------------------------------------------------

FfeResult MFileFind::SearchDrives(const std::vector<std::string>& roots, const CFileFind_Query& query,
                                  CMapStrToInt& offline) {
  results_.ResetWalk();
  query_ = query;
  const Clock::time_point start = Clock::now();
  offline_ = &offline;
  LoadNetworkMounts();

  FfeResult result = ffeNone;
  for (std::string root : roots) {
    CFileHelper::EnsureTrailingBackSlash(root);
    std::string text;
    if (platform::MappedDrive_IsOffline(root, text)) {
      offline.SetAt(root, 1);
      _AlwaysLog(text);
      continue;
    }
    if (!text.empty()) _AlwaysLog(text);
    result = ReindexRoot(root);
    if (result == ffeCanceled || result == ffeFailed) break;
  }

  results_.elapsedMs = std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  results_.elapsedSec = static_cast<double>(results_.elapsedMs) / 1000.0;
  // Counts that could not be written fail the walk: the files stay marked
  // for the next reindex, and the run must not say it completed.
  if (query_.deleteStale && !indexer_.GetIo().CloseAllRs() && result != ffeCanceled) result = ffeFailed;
  offline_ = nullptr;
  return result;
}

FfeResult MFileFind::SearchPathA(const std::string& folder) {
  results_.ResetWalk();
  list_.clear();
  keptFolders_.RemoveAll();
  offline_ = &keptFolders_;
  LoadNetworkMounts();
  std::string root = folder;
  CFileHelper::EnsureTrailingBackSlash(root);
  FfeResult result = ReindexRoot(root);
  offline_ = nullptr;
  return result;
}

FfeResult MFileFind::ReindexRoot(const std::string& root) {
  CFileFind_Core core;
  core.buffer.SetDatabase(db_);
  core.processFiles = query_.deleteStale || !settings_.omittedExts.IsEmpty();
  return _ReindexChild(core, root, true);
}

FfeResult MFileFind::ReindexChild(CFileFind_Core& core, const std::string& folder, bool recurse) {
  core.buffer.SetDatabase(db_);
  FfeResult result = _ReindexChild(core, folder, recurse);
  if (query_.deleteStale && !indexer_.GetIo().GetSet().SetApply(prog_) && result != ffeCanceled)
    result = ffeFailed;
  return result;
}

FfeResult MFileFind::_ReindexChild(CFileFind_Core& core, const std::string& folder, bool recurse) {
  int op = pmIndex;
  if (settings_.applyPathRules && pathMgr_) {
    op = pathMgr_->DetermineOp(folder);
    if (op == pmSkip) return ffeNone;
    if (pathMgr_->DetermineOp_IsOmitFolder(folder)) return ffeNone;
  }
  if (IsOfflineMount(folder)) return ffeNone;
  if (!core.fileName.empty()) return ReindexSingleFile(core, folder);

  // A walk that only counts files needs their names and kinds, not their
  // sizes and times.
  const bool countOnly = settings_.indexMode != 0 && !core.processFiles;
  std::vector<platform::DirEntry> entries;
  util::Status status = countOnly ? platform::ListFolderNames(folder, &entries) : platform::ListFolder(folder, &entries);
  const std::string& error = status.message();
  if (!status.ok()) {
    // A folder that is gone simply is not met again; one that is there but
    // cannot be read keeps what the index holds of it.
    // (A folder without search permission cannot even be tested for.)
    if (CFileHelper::DoesFolderExist(folder) || error.rfind("cannot search folder", 0) == 0) {
      KeepFolder(folder, error);
    } else if (error.find("too long") != std::string::npos) {
      // Deeper than a path can name: nothing below is reachable.
      _AlwaysLog("MFileFind: " + error + ", the folder and everything below it are not indexed: [" +
                 folder.substr(0, 300) + "...]");
    }
    return ffeNone;
  }
  if (entries.empty()) return ffeNone;

  if (TickPassed() && _IsProgressCanceled(folder)) return ffeCanceled;

  core.buffer.RemoveAll();
  core.info = CFileInfo();
  CFileObject file;
  file.folder = folder;
  bool resolved = false;    // the folder's Path row and stored rows are known
  bool filesEnded = false;  // its files can no longer be indexed
  FfeResult result = ffeNone;
  CSortableStringArray subfolders;

  for (const platform::DirEntry& e : entries) {
    if (e.isFolder) {
      if (e.isSymlink) continue;  // a link to a folder is not followed
      if (skipHidden_ && e.hidden) continue;
      if (recurse) {
        ++results_.foldersSeen;
        subfolders.push_back(folder + e.name + "/");
      }
      continue;
    }
    if (op == pmDescend) continue;
    if (!MatchesPattern(e.name)) continue;
    if (!countOnly && !IsPlainFile(folder, e)) continue;
    ++results_.filesSeen;

    if (settings_.indexMode == 0) {
      list_.push_back(StrFormat("%lld>%s%s", static_cast<long long>(e.size), folder.c_str(), e.name.c_str()));
      continue;
    }

    if (core.processFiles) {
      if (filesEnded) continue;
      const std::string ext = ExtensionOf(e.name);
      const std::string extLower = pathtext::Lower(ext);
      if (!IsIndexableName(e.name, extLower)) continue;
      if (!resolved) {
        if (!ResolveFolder(core, file)) {
          filesEnded = true;
          continue;
        }
        resolved = true;
      }
      file.name = e.name;
      file.ext = ext;
      file.ExtID = -1;
      FfeResult r = IndexOneFile(core.info, core.buffer, &e, file);
      if (r == ffeCanceled || r == ffeFailed) return r;
    }

    if (CancelAfterFile(folder)) return ffeCanceled;
    ++results_.entriesProcessed;
    result = ffeDone;
  }
  entries = {};
  if (db_ && db_->HasFatalError()) return ffeFailed;

  if (query_.deleteStale) {
    if (core.buffer.GetCount() > 0) core.buffer.DeleteRemaining(indexer_, results_.deleted);
    subfolders.SortNoCase();
  }

  for (const std::string& sub : subfolders) {
    FfeResult r = _ReindexChild(core, sub, true);
    if (r == ffeCanceled || r == ffeFailed) return r;
  }
  return result;
}

// The Path row of the folder and its stored rows, at its first file. A
// folder whose rows cannot be known ends here for its files: indexing them
// blind would add second rows for files already indexed.
bool MFileFind::ResolveFolder(CFileFind_Core& core, CFileObject& file) {
  const std::string& folder = file.folder;
  if (db_ && db_->Dialect().TextMustBeUtf8() && !IsValidUtf8(folder)) {
    _AlwaysLog("MFileFind: folder name is not valid UTF-8, its files are not indexed: [" + folder + "]");
    return false;
  }
  int pathId = -1;
  bool existed = false;
  if (pathMap_.Lookup(folder, pathId)) {
    existed = true;
  } else {
    if (!InsertPath(file, existed)) return false;
    pathId = file.PathID;
  }
  file.PathID = pathId;
  if (!existed) return true;
  // The folder is met again: the cleaning pass leaves it alone whatever
  // happens to its files.
  unvisited_.RemoveKey(pathId);
  if (!core.buffer.BufferFilesAtPath(folder, core.fileName, pathId)) {
    _AlwaysLog("MFileFind: stored files of [" + folder + "] cannot be read, its files are not indexed");
    return false;
  }
  return true;
}

// Files whose names begin with "$" or "~" or end with "~" are temporary or
// backup copies; types marked NoSearch are left out while the walk omits them.
bool MFileFind::IsIndexableName(const std::string& name, std::string_view extLower) {
  if (!settings_.omittedExts.IsEmpty() && settings_.omittedExts.Contains(extLower)) return false;
  if (name.empty() || name[0] == '$' || name[0] == '~' || name.back() == '~') return false;
  if (db_ && db_->Dialect().TextMustBeUtf8() && !IsValidUtf8(name)) {
    _AlwaysLog("MFileFind: file name is not valid UTF-8, not indexed: [" + name + "]");
    return false;
  }
  return true;
}

// Regular files (and links to them). An empty entry may also be a pipe, a
// socket or a device, which has no content to index and may block a
// reader, or a link that leads nowhere; those are left out.
bool MFileFind::IsPlainFile(const std::string& folder, const platform::DirEntry& entry) {
  if (entry.size > 0) return true;
  std::error_code ec;
  const std::string path = folder + entry.name;
  if (std::filesystem::is_regular_file(path, ec)) return true;
  if (entry.isSymlink && !std::filesystem::exists(path, ec))
    _AlwaysLog("MFileFind: link leads nowhere, not indexed: [" + path + "]" + (ec ? " " + ec.message() : ""));
  else if (std::filesystem::exists(path, ec))
    _AlwaysLog("MFileFind: not a regular file (a pipe, socket or device), not indexed: [" + path + "]");
  return false;
}

bool MFileFind::MatchesPattern(const std::string& name) const {
  const std::string& p = query_.pattern;
  if (p.empty() || p == "*.*" || p == "*") return true;
  return CStringPattern::StringMatchesPattern(name, p);
}

void MFileFind::LoadNetworkMounts() {
  netMounts_.RemoveAll();
  for (const std::string& folder : platform::NetworkMountFolders()) netMounts_.SetAt(folder, 1);
}

// A network mount reached by the walk is first asked whether it answers; one
// that does not is not walked and keeps its index.
bool MFileFind::IsOfflineMount(const std::string& folder) {
  if (netMounts_.IsEmpty() || !netMounts_.Contains(folder)) return false;
  std::string text;
  if (offline_ && offline_->Contains(folder)) return true;
  if (!platform::MappedDrive_IsOffline(folder, text)) return false;
  if (offline_) offline_->SetAt(folder, 1);
  _AlwaysLog(text.empty() ? "MFileFind: network mount does not answer, its index is kept: [" + folder + "]" : text);
  return true;
}

void MFileFind::KeepFolder(const std::string& folder, const std::string& reason) {
  if (offline_) {
    if (offline_->Contains(folder)) return;  // said already by an earlier walk of this run
    offline_->SetAt(folder, 1);
  }
  _AlwaysLog("MFileFind: " + reason + ", its index is kept");
}

// --- Single files -------------------------------------------------------------

FfeResult MFileFind::ReindexSingleFile(CFileFind_Core& core, const std::string& folder) {
  platform::DirEntry entry;
  const std::string path = folder + core.fileName;
  if (!platform::StatPath(path, &entry) || entry.isFolder) return DeleteMissingFile(folder, core.fileName);
  entry.name = core.fileName;

  core.buffer.RemoveAll();
  core.info = CFileInfo();
  FfeResult result = ffeNone;
  if (core.processFiles && IsPlainFile(folder, entry)) {
    ++results_.filesSeen;
    const std::string ext = ExtensionOf(entry.name);
    const std::string extLower = pathtext::Lower(ext);
    CFileObject file;
    file.folder = folder;
    if (IsIndexableName(entry.name, extLower) && ResolveFolder(core, file)) {
      file.name = entry.name;
      file.ext = ext;
      FfeResult r = IndexOneFile(core.info, core.buffer, &entry, file);
      if (r == ffeCanceled || r == ffeFailed) return r;
      ++results_.entriesProcessed;
      result = ffeDone;
    }
  }
  if (query_.deleteStale && core.buffer.GetCount() > 0) core.buffer.DeleteRemaining(indexer_, results_.deleted);
  return result;
}

// A file asked for that is no longer there loses its row.
FfeResult MFileFind::DeleteMissingFile(const std::string& folder, const std::string& name) {
  int pathId = -1;
  if (!db_ || !pathMap_.Lookup(folder, pathId)) return ffeNone;
  db_->Prep_Reset();
  db_->Prep_Set(pathId);
  db_->Prep_Set_s(275, name);
  int fileId = -1;
  if (!db_->QueryOneInt("SELECT FileID FROM Uri F WHERE PathID=? AND F.UriExtText=?", fileId, Report::kSilent) ||
      fileId < 0)
    return ffeNone;
  if (indexer_.DeleteOneFile(fileId)) {
    ++results_.deleted;
    return ffeDone;
  }
  return ffeNone;
}

// --- Progress and cancel ---------------------------------------------------------

bool MFileFind::TickPassed() {
  const Clock::time_point now = Clock::now();
  if (now - lastTick_ < std::chrono::milliseconds(kTickMs)) return false;
  lastTick_ = now;
  return true;
}

bool MFileFind::_IsProgressCanceled(const std::string& folder) {
  if (!prog_) return false;
  if (settings_.showProgress) {
    if (query_.expected < 0) {
      prog_->Display(pmStatusLine,
                     "< Sizing Index: " + CFormatNumeric::Format_i(results_.filesSeen) + " Files >");
    } else {
      const int p = query_.expected > 0
                        ? static_cast<int>(static_cast<double>(results_.filesSeen) / query_.expected * 100.0)
                        : 0;
      prog_->PercentComplete(p, p + 1, true);
    }
    prog_->Display(pmMainLine, folder);
  }
  return prog_->CanceledByUser();
}

bool MFileFind::CancelAfterFile(const std::string& folder) {
  if (!prog_) return false;
  if (TickPassed()) return _IsProgressCanceled(folder);
  return prog_->CanceledByUser_FAST();
}

// --- Logging ---------------------------------------------------------------------

void MFileFind::FclLog(const std::string& text) {
  if (log_ && log_->FclIsEnabled()) log_->WriteFclLog(text, false);
}

void MFileFind::_AlwaysLog(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}
