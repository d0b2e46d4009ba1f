// Two steps of the reindex driver that touch the index directly: the purge
// of file types left out of searching, and the Path row of a folder whose
// reindex is handed to another process.
#include <algorithm>

#include "db/AdoDb.h"
#include "finder/FileFind.h"
#include "index/ReindexDb.h"

namespace {

// Files removed per statement batch.
constexpr int kPurgeBatch = 148;

// `folder` as the start of a LIKE pattern: its own "%", "_" and the escape
// character stand for themselves.
std::string LikePrefix(const std::string& folder) {
  std::string out;
  for (char c : folder) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out + "%";
}

}  // namespace

int ReindexPurgeNoSearch(MAdoDb& db, MFileFind& finder, const std::string& folder) {
  std::vector<int> ids;
  db.Prep_Reset();
  if (folder.empty()) {
    db.m_arReader.SelectRows("SELECT F.FileID FROM Uri AS F,Extension AS E WHERE E.NoSearch=1 AND F.ExtID=E.ExtID",
                             ids);
  } else {
    db.Prep_Set_s(4000, LikePrefix(folder));
    db.m_arReader.SelectRows(std::string("SELECT F.FileID FROM Uri AS F,Extension AS E,Path AS P WHERE E.NoSearch=1 "
                                         "AND F.ExtID=E.ExtID AND P.PathID=F.PathID AND P.Path ") +
                                 db.Dialect().CaseBlindLike() + " ? ESCAPE '!'",
                             ids);
  }
  int deleted = 0;
  for (size_t from = 0; from < ids.size(); from += kPurgeBatch) {
    const size_t to = std::min(ids.size(), from + kPurgeBatch);
    deleted += finder.Indexer().DeleteBatch_Uri(std::vector<int>(ids.begin() + from, ids.begin() + to));
  }
  return deleted;
}

int ReindexPathIdForHandOver(MAdoDb& db, const std::string& folder) {
  int pathId = -1;
  db.Prep_Reset();
  db.Prep_Set_s(4000, folder);
  if (db.QueryOneInt("SELECT PathID FROM Path WHERE Path=?", pathId, Report::kSilent) && pathId > 0) return pathId;
  db.Prep_Reset();
  db.Prep_Set_s(4000, folder);
  if (!db.Exec_NoRowCt("INSERT INTO Path(Path) VALUES(?)", Report::kShow) || !db.QueryIdentity(pathId, Report::kSilent) ||
      pathId < 1)
    return 0;
  return pathId;
}
