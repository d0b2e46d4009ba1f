// The folder box status: existence, index and rules of a typed folder.
#include "paths/FolderStatus.h"

#include "db/AdoDb.h"
#include "paths/PathMgr.h"
#include "paths/PathText.h"
#include "util/FileHelper.h"
#include "util/StringPattern.h"

namespace {

// The text as a LIKE pattern that matches it literally, followed by any
// text: "%", "_" and the escape character itself are escaped.
std::string LikePrefix(const std::string& text) {
  // Escapes with '!', the character named in IsIndexed's ESCAPE '!' clause; "/a_b/" becomes
  // "/a!_b/%", so the underscore matches only itself and the trailing "%" admits anything stored
  // below that folder.
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out + "%";
}

}  // namespace

const char* CFolderStatus::WildcardHelp() {
  return "Select Path.\r\n\r\nWildcard (* and ?) usage examples:\r\n"
         "* Paths containing Word: *Word*\r\n"
         "* Paths named Word: */Word/*\r\n"
         "* Paths named Word at drive root: /Word/*\r\n"
         "* Every user desktop you can access: */Desktop/\r\n";
}

bool CFolderStatus::IsIndexed(const std::string& folder) {
  // Both hits and misses are cached as 1 or 0, so each folder is queried at most once until
  // ClearCache.
  if (const int* cached = indexed_.Find(folder)) return *cached != 0;
  if (!db_) return false;
  int one = 0;
  db_->Prep_Set_s(4000, folder);
  bool found = db_->QueryOneInt("SELECT 1 FROM Path WHERE Path=?", one, Report::kSilent);
  // With no exact row, any stored path that begins with the folder (a subfolder) still counts it
  // as indexed, compared without regard to case.
  if (!found) {
    db_->Prep_Set_s(4000, LikePrefix(folder));
    found = db_->QueryOneInt(
        std::string("SELECT 1 FROM Path WHERE Path ") + db_->Dialect().CaseBlindLike() + " ? ESCAPE '!' LIMIT 1", one,
        Report::kSilent);
  }
  indexed_.SetAt(folder, found ? 1 : 0);
  return found;
}

FolderStatus CFolderStatus::Evaluate(const std::string& typed) {
  // The case of the text stays: the file system and the index paths tell
  // folders apart by it.
  std::string text = pathtext::Trim(typed);
  // Text that begins with a wildcard counts as one that should be indexed, whatever the path rules
  // say.
  bool shouldBeIndexed = text.starts_with('?') || text.starts_with('*') ||
                         (pathMgr_ && pathMgr_->DetermineOp_Pattern(text) != pmSkip);
  bool exists = true, indexed = true, omitted = false;
  std::string reason;
  // Wildcard text skips every check and keeps the defaults (exists, indexed, not omitted), so it
  // always ends at the help text.
  if (!CStringPattern::HasWildcards(text)) {
    CFileHelper::EnsureTrailingBackSlash(text);
    exists = CFileHelper::DoesFolderExist(text);
    omitted = pathMgr_ && pathMgr_->DetermineOp_IsOmitFolder_OrWithin(text, &reason);
    indexed = IsIndexed(text);
  }

  // The first matching case wins: a missing folder still in the index is reported blue as stale
  // before the red "doesn't exist", and an unindexed omit folder is red with its reason before the
  // blue "should be indexed".
  if (!exists && indexed)
    return {"Path doesn't exist but still indexed: (Your index is stale, Please re-index)\r\n" + text, pmStatusBlue};
  if (!exists) return {"Path doesn't exist:\r\n" + text, pmStatusRed};
  if (!indexed && omitted) return {"Path [" + text + "] not indexed because " + reason, pmStatusRed};
  if (!indexed && shouldBeIndexed)
    return {"Path not indexed but should be (Your index is stale, Please re-index):\r\n" + text, pmStatusBlue};
  if (!indexed) return {"Path not indexed:\r\n" + text, pmStatusBlue};
  if (omitted)
    return {"Path is indexed but shouldn't be: This is an omit folder (Your index is stale, Please re-index):\r\n" +
                text,
            pmStatusBlue};
  return {WildcardHelp(), pmStatusPlain};
}
