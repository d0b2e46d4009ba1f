// A folder's stored Uri rows, in memory for the length of the folder.
#include "fulltext/FileInfoBuffer.h"

#include <strings.h>

#include <charconv>
#include <vector>

#include "db/AdoDb.h"
#include "readers/FullTextTypes.h"
#include "fulltext/FullTextIndexer.h"
#include "util/Format.h"

namespace {

// The name part of a key ("name<id").
std::string_view NameOfKey(std::string_view key) {
  const size_t lt = key.rfind('<');
  return lt == std::string_view::npos ? key : key.substr(0, lt);
}

// Whether a stored item name ends in "> " and the container's name, without
// regard to case (stored item names are lower case).
bool EndsWithItemTail(std::string_view itemName, std::string_view container) {
  if (itemName.size() < container.size() + 2) return false;
  const size_t at = itemName.size() - container.size();
  return itemName.compare(at - 2, 2, "> ") == 0 &&
         strncasecmp(itemName.data() + at, container.data(), container.size()) == 0;
}

}  // namespace

std::string CFileInfoBuffer::KeyOf(std::string_view name, int externalId) {
  std::string key(name);
  key += '<';
  key += std::to_string(externalId);
  return key;
}

std::string_view CFileInfoBuffer::ScratchKey(std::string_view name, int externalId) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, externalId);
  scratch_.assign(name);
  scratch_ += '<';
  scratch_.append(digits, written.ptr);
  return scratch_;
}

void CFileInfoBuffer::RemoveAll() {
  files_.RemoveAll();
  items_.RemoveAll();
}

bool CFileInfoBuffer::BufferFilesAtPath(const std::string& folder, const std::string& name, int pathId) {
  const uint32_t buckets = name.empty() ? 149 : 11;
  RemoveAll();
  if (files_.GetHashTableSize() != buckets) {
    files_.InitHashTable(buckets, false);
    items_.InitHashTable(buckets, false);
  }
  if (!db_) return false;
  std::string sql =
      "SELECT F.UriExtText,F.FileID,F.SizeBytes,F.SizeKB,F.ModN,F.FtsAppID,F.IdxWords_SumCt,F.ExternalID,F.ModGen ";
  if (pathId == -1) {
    sql += "FROM Uri AS F,Path AS P WHERE F.PathID=P.PathID AND P.Path=? ";
    db_->Prep_Set_s(255, folder.substr(0, 255));
  } else {
    sql += "FROM Uri AS F WHERE F.PathID=?";
    db_->Prep_Set(pathId);
  }
  if (!name.empty()) sql += " AND F.UriExtText=" + CSqlHelper::Quoted(name) + " ";
  MAdoRec rs;
  if (!db_->Prep_Query(sql, rs, Report::kShow)) return false;
  std::string stored;
  for (; !rs.IsEOF(); rs.GoNext()) {
    CFileInfo info;
    rs.Get_s(stored, 0);
    info.FileID = rs.Get_i(1, -1);
    info.SizeBytes = rs.Get_i(2, 0);
    info.SizeKB = rs.Get_i(3, 0);
    info.ModN = static_cast<uint64_t>(rs.Get_i64(4, 0));
    info.ModN_Loaded = info.ModN;
    const int kind = rs.Get_i(5, 0);
    info.Incomplete = kind == kFtsAppIncomplete;
    info.FtsAppID = CFullTextTypes::Sanitize(kind);
    info.IdxWords_SumCt = rs.Get_i(6, 0);
    info.ExternalID = rs.Get_i(7, 0);
    info.ModGen = rs.Get_i(8, 0);
    const std::string_view key = ScratchKey(stored, info.ExternalID);
    files_.SetAt(key, info);
    if (info.ExternalID > 0) items_.SetAt(key, info);
  }
  return true;
}

CFileInfo* CFileInfoBuffer::GetFileInfo(std::string_view name, int externalId) {
  return files_.Find(ScratchKey(name, externalId));
}

void CFileInfoBuffer::SetFileInfo(std::string_view name, const CFileInfo& info) {
  const std::string_view key = ScratchKey(name, info.ExternalID);
  files_.SetAt(key, info);
  if (info.ExternalID > 0) items_.SetAt(key, info);
}

bool CFileInfoBuffer::RemoveFileInfo(std::string_view name, int externalId, bool withItems) {
  const std::string_view key = ScratchKey(name, externalId);
  const bool removed = files_.RemoveKey(key);
  items_.RemoveKey(key);
  if (!withItems) return removed;
  // An item is stored as "#folder: subject> container<id" in lower case. A
  // subject and a file name may both hold ">", so the item is matched by its
  // ending "> container". When another container of the folder ends like
  // this one ("x> b.pst" and "b.pst"), an item whose name also ends in that
  // longer name is the other one's.
  std::vector<std::string_view> longer;
  for (const auto& [key, info] : files_) {
    if (info.ExternalID > 0) continue;
    const std::string_view other = NameOfKey(key);
    if (EndsWithItemTail(other, name)) longer.push_back(other);
  }
  std::vector<std::string> mine;
  for (const auto& [itemKey, info] : items_) {
    const std::string_view itemName = NameOfKey(itemKey);
    if (!EndsWithItemTail(itemName, name)) continue;
    bool others = false;
    for (std::string_view other : longer) others = others || EndsWithItemTail(itemName, other);
    if (!others) mine.push_back(itemKey);
  }
  for (const std::string& k : mine) {
    files_.RemoveKey(k);
    items_.RemoveKey(k);
  }
  return removed;
}

void CFileInfoBuffer::DeleteRemaining(CFullTextIndexer& indexer, int& count) {
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(files_.GetCount()));
  for (const auto& [key, info] : files_) ids.push_back(info.FileID);
  RemoveAll();
  if (ids.empty()) return;
  if (ids.size() == 1) {
    if (indexer.DeleteOneFile(ids[0])) ++count;
    return;
  }
  count += indexer.DeleteBatch_Uri(ids, false);
}
