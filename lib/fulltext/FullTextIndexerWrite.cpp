// Writing a file's words: the final cleaning, the Uri row of a new file, the
// reconciling of a changed file's stored counts, word ids, and the hand-over
// of new count rows to the deferred writer.
#include <algorithm>
#include <climits>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "fulltext/FullTextIndexer.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* kFtsWord = "FtsWord";
constexpr const char* kUri = "Uri";

}  // namespace

bool CFullTextIndexer::WriteWordCounts(const std::string& path, const CFileObject& file, CFileInfo& info,
                                       int& filesInserted, CMapStrToInt& words) {
  info.IdxWords_SumCt = 0;
  info.IdxWords_Distinct = 0;
  if (!db_) return false;
  auto start = Clock::now();
  if (!words.IsEmpty()) DoCleanWords(words, info);
  durCleanWords_ += MsSince(start);

  // Each file's rows go in one transaction: a failed file leaves nothing
  // behind, and the embedded engine commits once per file, not per row.
  start = Clock::now();
  db_->BeginTrans_Auto();
  // A file without words still gets its Uri row, so that it can be found by
  // name and folder, and loses the counts it had. A new file whose counts go
  // to the write buffer is marked incomplete until they are written.
  const bool isNew = info.FileID == -1;
  const int kind = info.FtsAppID;
  const bool deferred = isNew && !words.IsEmpty();
  if (isNew) {
    if (deferred) info.FtsAppID = kFtsAppIncomplete;
    const bool inserted = InsertFile(file, info) != nullptr;
    info.FtsAppID = kind;
    if (!inserted) {
      db_->RollbackTrans_Auto();
      words.RemoveAll();
      durWriteWords_ += MsSince(start);
      return false;
    }
    ++filesInserted;
  }
  bool ok = true;
  if (storedFileId_ >= 0 && storedFileId_ == info.FileID) {
    ok = _WordCount_UpdateDelete(path, words, info.FileID);
    stored_.RemoveAll();
    storedFileId_ = -1;
  }
  if (ok && !words.IsEmpty()) ok = _WordCount_Insert(path, words, info.FileID);
  // A cancel in the middle leaves the row marked: some counts are missing.
  if (ok && deferred) io_.Auto_Complete(info.FileID, kind);
  words.RemoveAll();
  db_->CommitTrans_Auto();
  // Between two files, outside their transactions: each list then commits
  // on its own.
  io_.GetSet().ApplyWhenFull(prog_);
  durWriteWords_ += MsSince(start);
  return ok;
}

// Every word goes through the cleaner once more, now with the noise words.
// A word the cleaner changed hands its count to its cleaned form.
void CFullTextIndexer::DoCleanWords(CMapStrToInt& words, CFileInfo& info) {
  for (auto it = words.begin(); it != words.end(); ++it) {
    int& count = it.value();
    if (count <= 0) continue;
    word_.assign(it.key());
    bool changed = false;
    if (!tokenizer_.Cleaner().Clean2(changed, word_, &noise_, true)) {
      count = 0;
      continue;
    }
    if (changed) {
      const int moved = count;
      count = 0;
      // Entries added during the walk are already clean.
      if (word_.size() > 1) words[word_] += moved;
    }
  }
  // The counts kept or moved; a word is distinct once, however many
  // spellings of it the file had.
  int64_t sum = 0;
  int distinct = 0;
  for (const auto& [word, count] : words) {
    if (count <= 0) continue;
    sum += count;
    ++distinct;
  }
  info.IdxWords_SumCt = static_cast<int>(std::min<int64_t>(sum, INT_MAX));
  info.IdxWords_Distinct = distinct;
}

bool CFullTextIndexer::_WordCount_UpdateDelete(const std::string& path, CMapStrToInt& words, int fileId) {
  if (prog_ && stored_.GetCount() > words.GetCount() + 100) UpdateProgress(path);
  auto lastPump = Clock::now();
  int n = 0;
  for (const auto& [word, stored] : stored_) {
    const int oldCt = stored.first;
    const int wordId = stored.second;
    const char part = schema::PartitionOf(word);
    int* found = words.Find(word);
    sql_.clear();
    if (found && *found > 0) {
      const int newCt = std::min(*found, kMaxUseCt);
      if (newCt != oldCt)
        StrAppendFormat(sql_, "UPDATE FtsWordCount_%c SET UseCt=%d WHERE WordID=%d AND FileID=%d", part, newCt,
                        wordId, fileId);
      words.RemoveKey(word);
    } else {
      StrAppendFormat(sql_, "DELETE FROM FtsWordCount_%c WHERE WordID=%d AND FileID=%d", part, wordId, fileId);
    }
    if (!sql_.empty() && !db_->Exec_NoRowCt(sql_, Report::kSilent))
      AlwaysLog(StrFormat("Sql.fail:%s(4.0.15)", path.c_str()));
    if (++n % 100 == 0 && prog_) {
      const auto now = Clock::now();
      if (now - lastPump > std::chrono::milliseconds(kPumpMs)) {
        lastPump = now;
        if (prog_->CanceledByUser()) return false;
      } else if (prog_->CanceledByUser_FAST()) {
        return false;
      }
    }
  }
  return true;
}

bool CFullTextIndexer::_WordCount_Insert(const std::string& path, CMapStrToInt& words, int fileId) {
  const int64_t total = 3 * static_cast<int64_t>(words.GetCount());
  int done = 0;
  for (const auto& [word, count] : words) {
    if (count <= 0) continue;
    ++done;
    if (done % 1000 == 0) {
      if (!UpdateProgress(path, done, total)) return false;
    } else if (prog_ && prog_->CanceledByUser_FAST()) {
      return false;
    }
    const int wordId = WordIdOf(word);
    if (wordId >= 0) io_.Auto_WordCount(word[0], wordId, fileId, std::min(count, kMaxUseCt));
  }
  return true;
}

// --- Word ids -----------------------------------------------------------------------

int CFullTextIndexer::WordIdOf(std::string_view word) {
  int id = -1;
  if (wordIds_.Lookup(word, id)) return id;
  const std::string text(word);
  // A word not held is often stored already: by an earlier run, by another
  // process, or before it left the cache. One look at the word index costs
  // far less than an insert that fails on it.
  id = SelectWordId(text);
  if (id < 0) id = db_->Dialect().WritesTableDirect() ? InsertWord_TableDirect(text) : InsertWord_Sql(text);
  if (id >= 0) wordIds_.Set(word, id);
  return id;
}

int CFullTextIndexer::InsertWord_TableDirect(const std::string& word) {
  if (!wordRs_.IsOpen()) {
    if (!db_->Table_OpenRec(kFtsWord, wordRs_, Report::kSilent)) {
      AlwaysLog("Failed Table_OpenRec(FtsWord, arWord)");
      return InsertWord_Sql(word);
    }
    fWordText_ = wordRs_.FieldIndex("WordText");
    fWordID_ = wordRs_.FieldIndex("WordID");
    if (fWordText_ < 0 || fWordID_ < 0) {
      wordRs_.Close();
      AlwaysLog("Failed Table_OpenRec(FtsWord, arWord)");
      return InsertWord_Sql(word);
    }
  }
  if (!db_->Table_AddNew(kFtsWord, wordRs_)) return InsertWord_Sql(word);
  wordRs_.Set_s(fWordText_, word);
  if (!db_->Table_Update(kFtsWord, wordRs_, Report::kSilent)) {
    // Most likely another writer stored the word first; if not, the
    // statement goes the plain way.
    db_->Table_CancelUpdate(wordRs_);
    wordRs_.Close();
    const int id = SelectWordId(word);
    return id >= 0 ? id : InsertWord_Sql(word);
  }
  return wordRs_.Get_i(fWordID_, -1);
}

int CFullTextIndexer::InsertWord_Sql(const std::string& word) {
  db_->Prep_Set_s(48, word);
  if (db_->Exec_NoRowCt("INSERT INTO FtsWord(WordText)VALUES(?)", Report::kSilent)) {
    int id = 0;
    if (db_->QueryIdentity(id, Report::kSilent) && id > 0) return id;
  }
  return SelectWordId(word);
}

int CFullTextIndexer::SelectWordId(const std::string& word) {
  db_->Prep_Set_s(48, word);
  int id = -1;
  if (!db_->QueryOneInt("SELECT WordID FROM FtsWord WHERE WordText=?", id, Report::kSilent)) return -1;
  return id;
}

// --- Stored counts --------------------------------------------------------------------

bool CFullTextIndexer::CacheWordsForFile_BuildSqlArray() {
  if (!storedSqlPieces_.empty() || !db_) return !storedSqlPieces_.empty();
  if (!db_->GetFtsWordCount_TableNames(partTables_) || partTables_.empty()) return false;
  // The FileID goes between consecutive pieces.
  std::string piece;
  for (size_t i = 0; i < partTables_.size(); ++i) {
    std::string table = partTables_[i];
    tokenize::LowerAscii(table);
    if (i > 0) piece += " AND C.WordID=W.WordID\r\n UNION ALL ";
    piece += "SELECT C.UseCt,C.WordID,W.WordText FROM ftsword AS W," + table + " AS C WHERE C.FileID=";
    storedSqlPieces_.push_back(piece);
    piece.clear();
  }
  storedSqlPieces_.push_back(" AND C.WordID=W.WordID\r\n");
  return true;
}

std::string CFullTextIndexer::StoredCountSql(int fileId) const {
  std::string sql;
  const std::string id = std::to_string(fileId);
  for (size_t i = 0; i < storedSqlPieces_.size(); ++i) {
    if (i > 0) sql += id;
    sql += storedSqlPieces_[i];
  }
  return sql;
}

bool CFullTextIndexer::CacheWordsForFile(int fileId) {
  const auto start = Clock::now();
  stored_.RemoveAll();
  if (stored_.GetHashTableSize() != kStoredCountsSize) stored_.InitHashTable(kStoredCountsSize, false);
  storedFileId_ = fileId;
  if (!db_) return false;
  // Rows of this file still waiting in the deferred writer would be missing
  // from the stored counts and inserted a second time.
  if (io_.GetSet().HoldsFile(fileId)) io_.ApplyAll(nullptr);
  if (!CacheWordsForFile_BuildSqlArray()) return false;
  MAdoRec rs;
  if (!db_->OpenRec(StoredCountSql(fileId), rs, Report::kShow)) return false;
  while (!rs.IsEOF()) {
    const int useCt = rs.Get_i(0, 0);
    const int wordId = rs.Get_i(1, -1);
    rs.Get_s(word_, 2);
    if (!wordIds_.Contains(word_)) wordIds_.Set(word_, wordId);
    stored_.SetAt(word_, useCt, wordId);
    rs.GoNext();
  }
  rs.Close();
  durCacheWords_ += MsSince(start);
  return true;
}

// --- The Uri row --------------------------------------------------------------------------

CFileInfo* CFullTextIndexer::InsertFile(const CFileObject& file, CFileInfo& info, const std::string* storedName) {
  if (!db_) return nullptr;
  const std::string& name = storedName ? *storedName : file.name;
  // A transaction begun here (the server, called on its own) ends here.
  const bool began = db_->Dialect().WritesFileInTransaction() && db_->BeginTrans_Auto();
  CFileInfo* done = db_->Dialect().WritesTableDirect() ? InsertFile_TableDirect(file, info, name) : nullptr;
  if (!done) done = InsertFile_Sql(file, info, name);
  if (began) {
    if (done)
      db_->CommitTrans_Auto();
    else
      db_->RollbackTrans_Auto();
  }
  return done;
}

CFileInfo* CFullTextIndexer::InsertFile_TableDirect(const CFileObject& file, CFileInfo& info,
                                                    const std::string& name) {
  if (!uriRs_.IsOpen()) {
    if (!db_->Table_OpenRec(kUri, uriRs_, Report::kSilent)) {
      AlwaysLog("Failed Table_OpenRec(Uri, arUri)");
      return nullptr;
    }
    UriFields& f = fUri_;
    f.PathID = uriRs_.FieldIndex("PathID");
    f.SizeBytes = uriRs_.FieldIndex("SizeBytes");
    f.SizeKB = uriRs_.FieldIndex("SizeKB");
    f.Modified = uriRs_.FieldIndex("Modified");
    f.ModN = uriRs_.FieldIndex("ModN");
    f.ExtID = uriRs_.FieldIndex("ExtID");
    f.UriExtText = uriRs_.FieldIndex("UriExtText");
    f.IdxWords_SumCt = uriRs_.FieldIndex("IdxWords_SumCt");
    f.IdxWords_Distinct = uriRs_.FieldIndex("IdxWords_Distinct");
    f.FtsAppID = uriRs_.FieldIndex("FtsAppID");
    f.ExternalID = uriRs_.FieldIndex("ExternalID");
    f.FileID = uriRs_.FieldIndex("FileID");
    f.ModGen = uriRs_.FieldIndex("ModGen");
    for (int h : {f.PathID, f.SizeBytes, f.SizeKB, f.Modified, f.ModN, f.ExtID, f.UriExtText, f.IdxWords_SumCt,
                  f.IdxWords_Distinct, f.FtsAppID, f.ExternalID, f.FileID, f.ModGen}) {
      if (h < 0) {
        uriRs_.Close();
        AlwaysLog("Failed Table_OpenRec(Uri, arUri)");
        return nullptr;
      }
    }
  }
  const UriFields& f = fUri_;
  if (!db_->Table_AddNew(kUri, uriRs_)) {
    AlwaysLog("Failed Table_AddNew(arUri)");
    return nullptr;
  }
  uriRs_.Set_i(f.PathID, file.PathID);
  uriRs_.Set_i(f.SizeBytes, info.SizeBytes);
  uriRs_.Set_i(f.SizeKB, info.SizeKB);
  uriRs_.Set_s(f.Modified, CFileTimeConvert::FromFT(info.ModN));
  uriRs_.Set_i(f.ModN, static_cast<int64_t>(info.ModN));
  uriRs_.Set_i(f.ExtID, file.ExtID);
  uriRs_.Set_s(f.UriExtText, name);
  uriRs_.Set_i(f.IdxWords_SumCt, std::max(1, info.IdxWords_SumCt));
  uriRs_.Set_i(f.IdxWords_Distinct, info.IdxWords_Distinct);
  uriRs_.Set_i(f.FtsAppID, info.FtsAppID);
  uriRs_.Set_i(f.ExternalID, info.ExternalID);
  uriRs_.Set_i(f.ModGen, 0);
  if (!db_->Table_Update(kUri, uriRs_, Report::kSilent)) {
    db_->Table_CancelUpdate(uriRs_);
    AlwaysLog("Failed Table_Update(m_arUri");
    return nullptr;
  }
  const int id = uriRs_.Get_i(f.FileID, -1);
  if (id < 0) return nullptr;
  info.FileID = id;
  return &info;
}

CFileInfo* CFullTextIndexer::InsertFile_Sql(const CFileObject& file, CFileInfo& info, const std::string& name) {
  const std::string modified = CSqlHelper::Quoted(CFileTimeConvert::FromFT(info.ModN));
  const std::string quotedName = CSqlHelper::Quoted(name);
  const long long modN = static_cast<long long>(info.ModN);
  std::string sql;
  if (db_->Dialect().HasServerFunctions()) {
    sql = StrFormat("SELECT spInsertUri(%d,%d,%d,%s,%lld,  %d,%s,%d,%d,%d, %d)", file.PathID, info.SizeBytes,
                    info.SizeKB, modified.c_str(), modN, file.ExtID, quotedName.c_str(), info.IdxWords_SumCt,
                    info.IdxWords_Distinct, info.FtsAppID, info.ExternalID);
  } else {
    sql = StrFormat(
        "INSERT INTO Uri(PathID,SizeBytes,SizeKB,Modified,ModN,ExtID,UriExtText,IdxWords_SumCt,IdxWords_Distinct,"
        "FtsAppID,ExternalID,ModGen)VALUES(%d,%d,%d,%s,%lld,%d,%s,%d,%d,%d,%d,0)",
        file.PathID, info.SizeBytes, info.SizeKB, modified.c_str(), modN, file.ExtID, quotedName.c_str(),
        info.IdxWords_SumCt, info.IdxWords_Distinct, info.FtsAppID, info.ExternalID);
  }
  if (!db_->Exec_NoRowCt(sql, Report::kLog)) return nullptr;
  int id = 0;
  if (!db_->QueryIdentity(id, Report::kSilent) || id <= 0) return nullptr;
  info.FileID = id;
  return &info;
}
