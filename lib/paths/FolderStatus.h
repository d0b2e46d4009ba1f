// The status of the folder typed into the search screen's folder box: the
// tooltip and colour of the button beside it. It tells whether the folder
// exists, whether the index holds it, and whether the path rules say it
// should be indexed or leave it out.
#pragma once

#include <string>

#include "util/Maps.h"

class CPathMgr;
class MAdoDb;

enum pmStatusColour : int {
  pmStatusPlain = 0,
  pmStatusBlue = 1,
  pmStatusRed = 2,
};

struct FolderStatus {
  std::string text;
  pmStatusColour colour = pmStatusPlain;
};

class CFolderStatus {
 public:
  // Both are borrowed; the database may be null (nothing then counts as
  // indexed).
  CFolderStatus(CPathMgr* pathMgr, MAdoDb* db) : pathMgr_(pathMgr), db_(db), indexed_(127) {}

  // The status of the typed text. Paths may hold the wildcards "*" and "?";
  // such a text counts as existing, indexed and not omitted.
  FolderStatus Evaluate(const std::string& typed);

  // Forgets which folders were found in the index.
  void ClearCache() { indexed_.RemoveAll(); }

  // The text shown when there is nothing to report.
  static const char* WildcardHelp();

 private:
  bool IsIndexed(const std::string& folder);

  CPathMgr* pathMgr_;
  MAdoDb* db_;
  CMapStrToInt indexed_;  // folder -> 1 indexed / 0 not
};
