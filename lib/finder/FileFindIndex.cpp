// One file against its stored row: new, changed or unchanged, and what is
// written for each. Also the caches a run starts with.
#include "finder/FileFind.h"

#include "db/AdoDb.h"
#include "readers/FullTextTypes.h"
#include "readers/TextSniff.h"
#include "log/LogMgr.h"
#include "paths/PathText.h"
#include "platform/DirList.h"
#include "progress/DlgProgress.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace {

// Text size limits of the full-text types: -1 means any size, 0 the default.
constexpr int kUnlimitedKb = 200000000;
// The kind of a file found to be text by its first bytes.
constexpr int kSniffedKind = FTI_ASCII;

// Kinds whose files are not read for text (names only, and media files whose
// words come from their extension), so no size limit applies to them.
bool ReadsText(int kind) { return kind != FTI_NONE && kind != FTI_MEDIA; }

}  // namespace

// --- Preparing a run ----------------------------------------------------------

void MFileFind::DoCaching(const char* what) {
  if (!prog_) return;
  prog_->PercentComplete(0, -1, true);
  prog_->DisplayNoLatency(pmMainLine, std::string("Caching: ") + what);
}

void MFileFind::StartReindex(int maxKB, CDlgProgress* prog, bool logFileNames, bool fast, bool omit) {
  if (!db_ || !log_) return;
  defaultMaxKb_ = maxKB;
  skipHidden_ = omit;
  fast_ = fast;
  if (prog) Attach(prog);
  indexer_.GetIo().Init(db_, log_);
  indexer_.GetIo().AllocAll();
  indexer_.SetDebugFileNames(logFileNames);
  indexer_.SetNamesOnly(fast);

  DoCaching("Path Names...");
  LoadPathMap();
  DoCaching("File Extensions...");
  LoadExtMap();
  indexer_.BufferFullTextExts(false);
  indexer_.BufferNoiseWords();
  settings_.omittedExts.RemoveAll();
  if (omit && !fast)
    db_->m_arReader.SelectRows2("SELECT ExtID,ExtText FROM Extension WHERE NoSearch=1", settings_.omittedExts,
                                kOmitExtMapSize, true);
  DoCaching("Complete!");
}

bool MFileFind::LoadPathMap() {
  if (pathMapLoaded_) return true;
  if (!db_) return false;
  pathMapLoaded_ = db_->m_arReader.SelectRows2("SELECT PathID,Path FROM Path", pathMap_, kPathMapSize);
  pathMap_.GrowWhenFull();
  return pathMapLoaded_;
}

bool MFileFind::LoadExtMap() {
  if (extMapLoaded_) return true;
  if (!db_) return false;
  extMapLoaded_ = db_->m_arReader.SelectRows2("SELECT ExtID,ExtText FROM Extension", extMap_, kExtMapSize, true);
  if (!extMap_.Lookup(".pst", pstExtId_)) pstExtId_ = -1;
  return extMapLoaded_;
}

// --- One file ------------------------------------------------------------------

bool MFileFind::HasFileChanged(const CFileInfo& now, const CFileInfo* stored) {
  if (!stored) return true;
  return now.SizeBytes != stored->SizeBytes || now.SizeKB != stored->SizeKB || now.ModN != stored->ModN;
}

std::string MFileFind::BuildChangeList(const CFileInfo& now, const CFileInfo& stored) {
  std::string set;
  if (now.SizeBytes != stored.SizeBytes) StrAppendFormat(set, ",SizeBytes=%d", now.SizeBytes);
  if (now.SizeKB != stored.SizeKB) StrAppendFormat(set, ",SizeKB=%d", now.SizeKB);
  if (now.ModN != stored.ModN)
    StrAppendFormat(set, ",Modified='%s',ModN=%lld", CFileTimeConvert::FromFT(now.ModN).c_str(),
                    static_cast<long long>(now.ModN));
  StrAppendFormat(set, ",ModGen=%d", stored.ModGen + 1);
  if (now.FtsAppID != stored.FtsAppID || stored.Incomplete) StrAppendFormat(set, ",FtsAppID=%d", now.FtsAppID);
  if (now.IdxWords_SumCt != stored.IdxWords_SumCt || now.IdxWords_Distinct != stored.IdxWords_Distinct)
    StrAppendFormat(set, ",IdxWords_SumCt=%d,IdxWords_Distinct=%d", now.IdxWords_SumCt, now.IdxWords_Distinct);
  return set.substr(1);
}

FfeResult MFileFind::IndexOneFile(CFileInfo& info, CFileInfoBuffer& buffer, const platform::DirEntry* entry,
                                  CFileObject& file) {
  // A full disk, a lost connection or a damaged database ends the walk
  // before the next file: nothing more could be written.
  if (!entry || !db_ || db_->HasFatalError()) return ffeFailed;

  const std::string ext = pathtext::Lower(file.ext);
  int extId = -1;
  if (!extMap_.Lookup(ext, extId) && !_InsertExtension(file, ext, extId)) return ffeDone;
  file.ExtID = extId;

  info = CFileInfo();
  info.SizeBytes = StoredSizeBytes(entry->size);
  info.SizeKB = StoredSizeKB(entry->size);
  info.ModN = entry->lastWrite;

  const CFileInfo* found = buffer.GetFileInfo(file.name, 0);
  const bool isNew = found == nullptr;
  CFileInfo stored = isNew ? CFileInfo() : *found;

  int limitKb = 0;
  int kind = indexer_.GetFtsAppId(ext, limitKb);
  // A file without an extension, or with one that no type names, is read
  // as text when its first bytes are text. An unchanged file keeps what the
  // first look found, so the look costs one read per new or changed file.
  if (kind == 0 && !fast_ && indexer_.DetermineLoader(ext) == 0) {
    if (!isNew && !stored.Incomplete && !HasFileChanged(info, &stored))
      kind = stored.FtsAppID == kSniffedKind ? kSniffedKind : 0;
    else if (fulltext::FileLooksLikeText(file.FullPath()))
      kind = kSniffedKind;
  }
  if (limitKb == -1) limitKb = kUnlimitedKb;
  if (limitKb == 0) limitKb = defaultMaxKb_;
  // A size the row cannot hold (-1) is beyond every limit.
  const bool tooBig = ReadsText(kind) && (info.SizeKB < 0 || info.SizeKB > limitKb);
  info.FtsAppID = tooBig ? 0 : kind;
  // Names only: nothing is read, so the row says no reader was used; a full
  // reindex later sees the type differ and reads the text then.
  if (fast_) info.FtsAppID = 0;

  // A row whose words were not all written is read again like a new type.
  const bool appChanged = !isNew && !fast_ && (stored.FtsAppID != info.FtsAppID || stored.Incomplete);
  if (!isNew) info.FileID = stored.FileID;
  const bool isPst = pstExtId_ > 0 && extId == pstExtId_;

  if (fast_) {
    if (isNew) {
      if (indexer_.InsertFile(file, info)) {
        ++results_.added;
      } else if (db_->Dialect().WritesFileInTransaction()) {
        db_->RollbackTrans_Auto();
      }
      return ffeDone;
    }
    // A stored file keeps its words and its container items; only its row
    // follows the disk. A changed file's words are stale from now on, so its
    // row says no reader was used, and a full reindex reads it again.
    if (HasFileChanged(info, &stored)) {
      ++results_.changed;
      // Words still missing stay missing until a full reindex reads them.
      if (stored.Incomplete) info.FtsAppID = kFtsAppIncomplete;
      info.IdxWords_SumCt = stored.IdxWords_SumCt;
      info.IdxWords_Distinct = stored.IdxWords_Distinct;
      indexer_.GetIo().Auto_Uri(StrFormat("UPDATE Uri SET %s WHERE FileID=%d",
                                          BuildChangeList(info, stored).c_str(), stored.FileID),
                                prog_);
    }
    buffer.RemoveFileInfo(file.name, 0, isPst);
    return ffeDone;
  }

  indexer_.GetWordMap().RemoveAll();
  bool changed = false;
  bool textWork = isNew;
  if (!isNew) {
    changed = HasFileChanged(info, &stored);
    if (!changed && !appChanged) {
      buffer.RemoveFileInfo(file.name, 0, isPst);
      return ffeDone;
    }
    ++results_.changed;
    if (ReadsText(kind) || appChanged) {
      indexer_.CacheWordsForFile(stored.FileID);
      textWork = true;
    } else {
      info.IdxWords_SumCt = stored.IdxWords_SumCt;
      info.IdxWords_Distinct = stored.IdxWords_Distinct;
    }
  }

  if (textWork) {
    bool opened = false;
    if (!indexer_.FullTextIndex(file, info, results_.added, &buffer, opened, tooBig)) {
      if (db_->Dialect().WritesFileInTransaction()) db_->RollbackTrans_Auto();
      if (!isNew) buffer.RemoveFileInfo(file.name, 0, isPst && changed);
      return ffeCanceled;
    }
  }

  if (!isNew) {
    const std::string set = BuildChangeList(info, stored);
    if (!set.empty()) {
      indexer_.GetIo().Auto_Uri(StrFormat("UPDATE Uri SET %s WHERE FileID=%d", set.c_str(), stored.FileID), prog_);
      FclLog(StrFormat("\r\nFileChange.Ext: %s\r\n", ext.c_str()));
      FclLog(StrFormat("%s%s\r\n", file.folder.c_str(), file.name.c_str()));
    }
  }
  if (db_->Dialect().WritesFileInTransaction()) db_->CommitTrans_Auto();
  if (!isNew) buffer.RemoveFileInfo(file.name, 0, isPst && !changed && !appChanged);
  return ffeDone;
}
