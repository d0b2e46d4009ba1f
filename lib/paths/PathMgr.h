// The path rules: which folders the index covers. Two lists kept in the
// index database decide it: the index paths (SettingPath: folders that
// include or exclude their subtree) and the omit folders (SettingPathOmit:
// bare folder names never indexed wherever they lie). CPathMgr loads both
// and answers, for a folder path, whether its files are indexed, whether only
// its subfolders need visiting, or whether it is skipped, and whether the
// path lies in an omit folder.
//
// Folder paths end in "/" and are compared case-sensitively, as the file
// system spells them; omit names compare without regard to case. There is
// one root, "/". The walker asks DetermineOp and ContainsOmitFolder at every
// folder, so both answer from a cache after the first time a path is seen.
//
// One thread at a time; every process that evaluates the rules holds its own
// instance and reloads it when told that the lists changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/Maps.h"
#include "util/StringPattern.h"

class MAdoDb;

// The decision for a folder path.
enum pmPathOp : int {
  pmIndex = 0,    // covered by an including index path: index its files, visit its subfolders
  pmDescend = 1,  // not covered, but an including index path lies below: visit subfolders only
  pmSkip = 2,     // nothing in or below it is indexed
};

class CPathMgr {
 public:
  CPathMgr();
  CPathMgr(const CPathMgr&) = delete;
  CPathMgr& operator=(const CPathMgr&) = delete;

  // Reloads both lists from the database. True only when both queries
  // succeed. A failed omit query leaves no omit names; a failed index-path
  // query leaves no index paths and the caches as they were.
  bool Reload(MAdoDb* db);
  // The statements Reload runs, in its order.
  static std::vector<std::string> ReloadSqls();

  // The decision for a folder path ("/home/me/Documents/"), cached per path
  // text exactly as passed in.
  pmPathOp DetermineOp(std::string_view path);
  // The same decision without the cache.
  pmPathOp DetermineOp_Slow(std::string_view path);
  // The decision for a path holding the wildcards "*" and "?" (the search
  // screen's folder box).
  pmPathOp DetermineOp_Pattern(std::string_view pattern);

  // True when NO component of the path is an omit name (the root "/" is
  // always true), false when one is. Cached per path text.
  bool ContainsOmitFolder(std::string_view path);
  // 1 when the name (already lower-case) is an omit name, else 0.
  int IsOmitFolder_AlreadyLower(std::string_view name) const;
  // Whether the last component of the path is an omit name.
  bool DetermineOp_IsOmitFolder(std::string_view path) const;
  // Whether the last component is an omit name or the path holds one as a
  // whole component; `reason` (may be null) then says which:
  //   " [<lower-cased path>] is an Omit path"   (the folder itself)
  //   " [<name>] is an Noise folder"             (a folder above it)
  bool DetermineOp_IsOmitFolder_OrWithin(std::string_view path, std::string* reason) const;

  // The roots the walk starts from, joined by ";": "/" when any including
  // index path exists, else empty.
  std::string GetRootIncludes() const;

  // Entries of the index path list / omit name list, as "%d".
  std::string GetCount_IndexPaths() const;
  std::string GetCount_OmitFolders() const;
  void ShowTimings() const {}

  // The index paths as loaded: path (case kept) -> 1 including, 0 excluding.
  const CMapStrToInt& GetIndexPaths() const { return paths_; }
  // The omit names as loaded, lower-cased -> 1.
  const CMapStrToInt& GetOmitNames() const { return omits_; }

 protected:
  void _Reset(unsigned hashSize);
  bool _ReloadPaths(MAdoDb* db);
  void _BuildDriveCache();
  bool _FindClosestSignifParent_IsInclude(std::string_view path);
  bool _TCHAR_FindClosestSignifParent_IsInclude_New(std::string_view path);
  // Position of the n-th "/" of the path (n is lowered to the number of
  // "/" found when the path has fewer); npos when it has none.
  static size_t _GetRootDepth(std::string_view path, int& n);
  // The position of the "/" before `pos`, never before the root.
  static size_t _GetRootDepth_reverse(std::string_view path, size_t pos);
  bool _FindChild_IsInclude(std::string_view path) const;
  static bool _PatternInMap(const CMapStrToInt& map, std::string_view pattern, int& value);
  bool _PatternChild_IsInclude(std::string_view pattern) const;
  bool _DetermineOp_IsOmitFolder(std::string_view lowerPath) const;

 private:
  bool Included(std::string_view path);

  CStringPattern pattern_;
  CMapStrToInt decisions_;    // path -> pmPathOp
  CMapStrToInt containment_;  // path -> ContainsOmitFolder
  // First character of the index paths ('/') -> the largest number of "/"
  // in any index path starting with it; rebuilt after each reload.
  util::HashMap<char, int, util::IntegerKey<char>> depths_;
  CMapStrToInt paths_;  // index path as stored -> 1 include / 0 exclude
  CMapStrToInt omits_;  // omit name, lower-cased -> 1
};
