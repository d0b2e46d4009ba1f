// The path rules: loading the index paths and omit names, and the decision
// for a folder (index, only descend, skip) with its caches.
#include "paths/PathMgr.h"

#include "db/AdoDb.h"
#include "paths/PathText.h"
#include "util/FileHelper.h"
#include "util/Format.h"

namespace {

// Bucket counts: the per-folder caches see every folder of a walk and grow
// with them (HashMap::GrowWhenFull); the lists themselves are short.
constexpr unsigned kCacheBuckets = 40009;
constexpr unsigned kPathBuckets = 47;
constexpr unsigned kOmitBuckets = 127;
constexpr unsigned kDepthBuckets = 17;

// The root every path hangs from; its length is where the folder part of a
// path begins.
constexpr char kSep = '/';
constexpr size_t kRootLen = 1;

}  // namespace

CPathMgr::CPathMgr()
    : decisions_(kCacheBuckets), containment_(kCacheBuckets), depths_(kDepthBuckets), paths_(kPathBuckets),
      omits_(kOmitBuckets) {}

// --- Loading --------------------------------------------------------------

void CPathMgr::_Reset(unsigned hashSize) {
  paths_.RemoveAll();
  paths_.InitHashTable(hashSize, false);
  omits_.RemoveAll();
}

std::vector<std::string> CPathMgr::ReloadSqls() {
  return {"SELECT IdxPath FROM SettingPathOmit", "SELECT IncludeFiles,IdxPath FROM SettingPath"};
}

bool CPathMgr::Reload(MAdoDb* db) {
  _Reset(kPathBuckets);
  if (!db) return false;

  omits_.InitHashTable(kOmitBuckets, false);
  bool omitsRead = db->m_arReader.ForEachRow(
      ReloadSqls()[0],
      [this](MAdoRec& row) {
        std::string name = pathtext::Lower(row.Get_s(0));
        if (!name.empty()) omits_.SetAt(name, 1);
        return true;
      },
      Report::kSilent);
  if (!omitsRead) omits_.RemoveAll();

  bool pathsRead = _ReloadPaths(db);
  return omitsRead && pathsRead;
}

bool CPathMgr::_ReloadPaths(MAdoDb* db) {
  MAdoRec set;
  if (!db->OpenRec(ReloadSqls()[1], set, Report::kSilent)) return false;

  // The lists changed: every cached answer may be wrong now.
  decisions_.RemoveAll();
  decisions_.InitHashTable(kCacheBuckets, false);
  containment_.RemoveAll();
  containment_.InitHashTable(kCacheBuckets, false);
  for (; set.IsValid(); set.GoNext()) {
    std::string path = set.Get_s(1);
    if (path.empty()) continue;
    paths_.SetAt(path, set.Get_i(0) > 0 ? 1 : 0);
  }
  depths_.RemoveAll();
  return true;
}

// --- Decisions ------------------------------------------------------------

void CPathMgr::_BuildDriveCache() {
  depths_.RemoveAll();
  depths_.InitHashTable(kDepthBuckets);
  for (const auto& [path, include] : paths_) {
    int separators = 0;
    for (char c : path)
      if (c == kSep) ++separators;
    int& deepest = depths_[path[0]];
    if (separators > deepest) deepest = separators;
  }
}

size_t CPathMgr::_GetRootDepth(std::string_view path, int& n) {
  size_t last = std::string_view::npos;
  int found = 0;
  for (size_t pos = path.find(kSep); pos != std::string_view::npos; pos = path.find(kSep, pos + 1)) {
    last = pos;
    if (++found == n) return pos;
  }
  n = found;
  return last;
}

size_t CPathMgr::_GetRootDepth_reverse(std::string_view path, size_t pos) {
  if (pos < kRootLen) return pos;
  size_t prev = path.rfind(kSep, pos - 1);
  return prev == std::string_view::npos ? pos : prev;
}

bool CPathMgr::_FindClosestSignifParent_IsInclude(std::string_view path) {
  return _TCHAR_FindClosestSignifParent_IsInclude_New(path);
}

// The nearest index path above (or at) `path`, deepest first, decides. The
// depth table bounds the search to the depth of the deepest index path
// rather than the depth of the tested path.
bool CPathMgr::_TCHAR_FindClosestSignifParent_IsInclude_New(std::string_view path) {
  if (depths_.IsEmpty()) _BuildDriveCache();
  if (path.size() < kRootLen) return false;
  const int* deepest = depths_.Find(path[0]);
  if (!deepest || *deepest <= 0) return false;

  int n = *deepest;
  size_t end = _GetRootDepth(path, n);
  if (end == std::string_view::npos) return false;
  for (;;) {
    if (const int* include = paths_.Find(path.substr(0, end + 1))) return *include > 0;
    if (n <= 0) return false;
    size_t prev = _GetRootDepth_reverse(path, end);
    if (prev == end) return false;  // the root was the last candidate
    end = prev;
    --n;
  }
}

bool CPathMgr::_FindChild_IsInclude(std::string_view path) const {
  // An including index path below this folder. The whole path must lead it:
  // a folder of the same name elsewhere ("/data/" within "/home/me/data/")
  // is not below.
  for (const auto& [indexPath, include] : paths_) {
    if (include == 1 && indexPath.size() > path.size() && std::string_view(indexPath).starts_with(path))
      return true;
  }
  return false;
}

bool CPathMgr::Included(std::string_view path) {
  if (const int* include = paths_.Find(path)) return *include == 1;
  return _FindClosestSignifParent_IsInclude(path);
}

pmPathOp CPathMgr::DetermineOp(std::string_view path) {
  if (const int* cached = decisions_.Find(path)) return static_cast<pmPathOp>(*cached);
  pmPathOp op = DetermineOp_Slow(path);
  decisions_.SetAt(path, op);
  decisions_.GrowWhenFull();
  return op;
}

pmPathOp CPathMgr::DetermineOp_Slow(std::string_view path) {
  if (Included(path)) return pmIndex;
  return _FindChild_IsInclude(path) ? pmDescend : pmSkip;
}

bool CPathMgr::_PatternInMap(const CMapStrToInt& map, std::string_view pattern, int& value) {
  for (const auto& [path, include] : map) {
    if (CStringPattern::StringMatchesPattern(path, pattern)) {
      value = include;
      return true;
    }
  }
  return false;
}

bool CPathMgr::_PatternChild_IsInclude(std::string_view pattern) const {
  for (const auto& [path, include] : paths_) {
    if (include > 0 && path.size() > pattern.size() && CStringPattern::StringMatchesPattern(path, pattern))
      return true;
  }
  return false;
}

pmPathOp CPathMgr::DetermineOp_Pattern(std::string_view pattern) {
  int value = 0;
  bool included = _PatternInMap(paths_, pattern, value) ? value == 1 : _FindClosestSignifParent_IsInclude(pattern);
  if (included) return pmIndex;
  return _PatternChild_IsInclude(pattern) ? pmDescend : pmSkip;
}

// --- Omit folders ---------------------------------------------------------

int CPathMgr::IsOmitFolder_AlreadyLower(std::string_view name) const { return omits_.Contains(name) ? 1 : 0; }

bool CPathMgr::ContainsOmitFolder(std::string_view path) {
  if (path.size() == kRootLen) return true;
  if (const int* cached = containment_.Find(path)) return *cached != 0;

  std::string lower = pathtext::Lower(path);
  bool clean = true;
  size_t start = kRootLen;
  while (clean && start < lower.size()) {
    size_t end = lower.find(kSep, start);
    if (end == std::string::npos) end = lower.size();
    if (end > start && IsOmitFolder_AlreadyLower(std::string_view(lower).substr(start, end - start)))
      clean = false;
    start = end + 1;
  }
  containment_.SetAt(path, clean ? 1 : 0);
  containment_.GrowWhenFull();
  return clean;
}

bool CPathMgr::_DetermineOp_IsOmitFolder(std::string_view lowerPath) const {
  std::string last(lowerPath);
  CFileHelper::RemoveTrailingBackSlash(last);
  CFileHelper::RemovePath(last);
  return IsOmitFolder_AlreadyLower(last) != 0;
}

bool CPathMgr::DetermineOp_IsOmitFolder(std::string_view path) const {
  // Asked at every folder of a walk: only the last name is lower-cased.
  if (omits_.IsEmpty()) return false;
  if (path.size() > kRootLen && path.back() == kSep) path.remove_suffix(1);
  size_t slash = path.rfind(kSep);
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return _DetermineOp_IsOmitFolder(pathtext::Lower(path));
}

bool CPathMgr::DetermineOp_IsOmitFolder_OrWithin(std::string_view path, std::string* reason) const {
  std::string lower = pathtext::Lower(path);
  std::string last = lower;
  size_t keep = last.find_last_not_of(' ');
  last.erase(keep == std::string::npos ? 0 : keep + 1);
  if (!last.empty() && last.back() == kSep) last.pop_back();
  size_t slash = last.rfind(kSep);
  if (slash != std::string::npos) last.erase(0, slash + 1);

  if (IsOmitFolder_AlreadyLower(last)) {
    if (reason) *reason = " [" + lower + "] is an Omit path";
    return true;
  }
  for (const auto& [name, one] : omits_) {
    if (lower.find(kSep + name + kSep) != std::string::npos) {
      if (reason) *reason = " [" + name + "] is an Noise folder";
      return true;
    }
  }
  return false;
}

// --- Roots and counts -----------------------------------------------------

std::string CPathMgr::GetRootIncludes() const {
  // One root per first character, in the order the map meets them. Every
  // absolute path hangs from "/", so that is the one root here; a stored
  // path that is not absolute names no root at all.
  std::string roots;
  std::string seen;
  for (const auto& [path, include] : paths_) {
    if (include <= 0 || path[0] != kSep || seen.find(path[0]) != std::string::npos) continue;
    seen += path[0];
    roots += std::string(1, kSep) + ";";
  }
  if (!roots.empty()) roots.pop_back();
  return roots;
}

std::string CPathMgr::GetCount_IndexPaths() const { return StrFormat("%d", paths_.GetCount()); }

std::string CPathMgr::GetCount_OmitFolders() const { return StrFormat("%d", omits_.GetCount()); }
