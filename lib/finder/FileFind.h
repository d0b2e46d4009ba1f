// MFileFind, the folder walker behind every reindex: it walks the folders
// below the given roots, asks the path rules at each folder whether to index
// its files, only descend or skip it, compares every file on disk with the
// Uri row stored for it, has new and changed files indexed by its embedded
// full-text indexer, deletes the rows of files and folders that are gone,
// and keeps the Path and Extension tables in step.
//
// It is incremental: the stored rows of a folder are loaded with one query
// when its first file is met, and each file is then compared in memory (size,
// KB size, last-write time, file type), so an unchanged file costs no
// database access.
//
// The same walk lists a folder tree for the file tools (index mode 0): one
// "%lld>%s" (size>full path) line per file, without touching the index.
//
// Folders that cannot be walked keep their index: a network mount that does
// not answer and a folder that cannot be read are recorded in the walk's
// offline map, and the cleaning pass leaves every row below them alone.
// Symbolic links to folders are not followed.
//
// One thread at a time; a finder lives for one reindex or for the life of the
// auto-index monitor.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/AdoRec.h"
#include "finder/FileFindTypes.h"
#include "fulltext/FileInfoBuffer.h"
#include "fulltext/FileObject.h"
#include "fulltext/FullTextIndexer.h"
#include "progress/ProgressMath.h"
#include "util/Maps.h"

class CDlgProgress;
class CLogMgr;
class CPathMgr;
class MAdoDb;
namespace platform {
struct DirEntry;
}

// The state of one walk: the stored rows of the folder being walked, the
// file asked for (single-file mode; empty for whole folders), whether files
// are processed or only counted, and the row image of the current file.
struct CFileFind_Core {
  CFileInfoBuffer buffer;
  std::string fileName;
  bool processFiles = false;
  CFileInfo info;
};

class MFileFind {
 public:
  // Bucket counts the finder's maps start with; the folder maps grow with
  // the folders of the index (HashMap::GrowWhenFull).
  static constexpr unsigned kPathMapSize = 30011;
  static constexpr unsigned kExtMapSize = 3001;
  static constexpr unsigned kOmitExtMapSize = 137;
  // Progress and cancel checks are made at most this often.
  static constexpr int kTickMs = progress::kTickMs;
  // The longest extension (with its period) the Extension table takes.
  static constexpr size_t kMaxExtLength = 19;

  MFileFind();
  // Tells the search windows about Path rows added or removed (see
  // NotifyPaths_InsertDelete).
  ~MFileFind();
  MFileFind(const MFileFind&) = delete;
  MFileFind& operator=(const MFileFind&) = delete;

  // --- Set-up ---------------------------------------------------------------
  // The database and log, handed on to the indexer.
  void Init(MAdoDb* db, CLogMgr* log);
  // The progress window of the finder and its indexer; null detaches.
  void Attach(CDlgProgress* prog);
  void Detach_ProgMgr() { Attach(nullptr); }
  CDlgProgress* GetProgMgr() const { return prog_; }
  // Reloads the path rules with the finder's database and takes their roots.
  bool ReloadPathMgr(CPathMgr* paths);
  CPathMgr* GetPathMgr() const { return pathMgr_; }
  // The roots of the walk (CPathMgr::GetRootIncludes), "" when nothing is
  // included.
  const std::string& GetRoots() const { return roots_; }

  // Prepares the caches of a run: the default text size limit in KB, the
  // window, debug lines per file, names-only mode, and whether types marked
  // NoSearch and dot folders are left out. Needs a database and a log.
  void StartReindex(int maxKB, CDlgProgress* prog, bool logFileNames, bool fast, bool omit);

  // --- Walking --------------------------------------------------------------
  // The walk over the roots, each one folder as given (a folder named by the
  // user may hold ";", "," or blanks). Folders whose index must be kept
  // because they could not be walked are added to `offline` (folder path ->
  // 1).
  FfeResult SearchDrives(const std::vector<std::string>& roots, const CFileFind_Query& query,
                         CMapStrToInt& offline);
  // The extension the index stores for a file name, with its period: the
  // text from the last dot on. A name whose only dot leads it is hidden and
  // has none, and text after the last dot longer than an extension can be
  // (kMaxExtLength) is no extension either, so every file has one it can be
  // stored with.
  static std::string ExtensionOf(const std::string& name);
  // The roots of a joined list such as GetRoots(): split at ";" and ",",
  // trimmed, sorted.
  static std::vector<std::string> SplitRoots(const std::string& roots);
  // One folder tree with the current query (the file tools' listing).
  FfeResult SearchPathA(const std::string& folder);
  // One folder and everything below it.
  FfeResult ReindexRoot(const std::string& root);
  // One folder (with its subfolders when `recurse`); a file name in `core`
  // handles that file alone. In delete-stale mode the indexer's pending
  // counts are written afterwards.
  FfeResult ReindexChild(CFileFind_Core& core, const std::string& folder, bool recurse);
  // One file found on disk (`entry`), compared with its stored row in
  // `buffer`: inserted, brought up to date, or left alone.
  FfeResult IndexOneFile(CFileInfo& info, CFileInfoBuffer& buffer, const platform::DirEntry* entry,
                         CFileObject& file);
  // True unless `stored` exists and the sizes and the last-write time are
  // all equal.
  static bool HasFileChanged(const CFileInfo& now, const CFileInfo* stored);
  // The "SET" part of the Uri update of a changed file: each column whose
  // value differs from the stored one, and always ModGen + 1. Without the
  // leading comma; "" when nothing is to be written.
  static std::string BuildChangeList(const CFileInfo& now, const CFileInfo& stored);

  // A file or folder renamed on disk from `oldFull` to `newFull`. A folder:
  // the Path rows of it and of every stored folder below it take the new
  // name (their files keep their rows), or, when none was stored, the new
  // folder is indexed. A file: its Uri row takes the new name, or it is
  // indexed as new. `kind` becomes the change kind applied (0 file added,
  // 5 folder added, 6 folder renamed; unchanged for a file renamed).
  FfeResult ReindexRename(CFileFind_Core& core, int& kind, const std::string& newFull, const std::string& oldFull);

  // --- Folders that are gone ---------------------------------------------------
  // Marks every Path row at or below `root` ("" for all) as unvisited; the
  // walk unmarks each folder whose rows it loads.
  bool DeleteIndex_ByPath_OptPre(const std::string& root);
  // Deletes the folders still unvisited, deepest first, except those at or
  // below a folder of `offline`.
  bool DeleteIndex_ByPath_OptPost(const CMapStrToInt& offline);
  // Deletes the index below `root` where the folder is gone or no longer
  // indexed by the rules.
  bool DeleteIndex_ByPath(const std::string& root);

  // --- Path and Extension rows -----------------------------------------------------
  // The Path row of file.folder, added when missing; sets file.PathID.
  // `existed`: the row was there already (added meanwhile by another process).
  bool InsertPath(CFileObject& file, bool& existed);
  bool GetExtID(const std::string& ext, int& id);
  // Broadcasts "5.6LOOKWISE-PATHS-CLEARCACHE" once when Path rows were added
  // or removed since the last call.
  void NotifyPaths_InsertDelete();

  void ShowTimings() const {}

  // --- State ------------------------------------------------------------------------
  CFileFind_Settings& Settings() { return settings_; }
  CFileFind_Results& Results() { return results_; }
  const CFileFind_Results& Results() const { return results_; }
  const CFileFind_Query& Query() const { return query_; }
  void SetQuery(const CFileFind_Query& query) { query_ = query; }
  CFullTextIndexer& Indexer() { return indexer_; }
  MAdoDb* GetDb() const { return db_; }
  // The lines of the last listing (index mode 0).
  std::vector<std::string>& GetList() { return list_; }
  // Folders that could not be walked by the last SearchPathA.
  const CMapStrToInt& GetKeptFolders() const { return keptFolders_; }
  bool PathsChanged() const { return pathsChanged_; }
  int GetUnvisitedCount() const { return unvisited_.GetCount(); }

 private:
  using Clock = std::chrono::steady_clock;

  FfeResult _ReindexChild(CFileFind_Core& core, const std::string& folder, bool recurse);
  FfeResult ReindexSingleFile(CFileFind_Core& core, const std::string& folder);
  FfeResult DeleteMissingFile(const std::string& folder, const std::string& name);
  bool ResolveFolder(CFileFind_Core& core, CFileObject& file);
  bool IsIndexableName(const std::string& name, std::string_view extLower);
  bool IsPlainFile(const std::string& folder, const platform::DirEntry& entry);
  bool MatchesPattern(const std::string& name) const;
  bool IsOfflineMount(const std::string& folder);
  void KeepFolder(const std::string& folder, const std::string& reason);
  bool TickPassed();
  bool _IsProgressCanceled(const std::string& folder);
  bool CancelAfterFile(const std::string& folder);
  void LoadNetworkMounts();

  bool LoadPathMap();
  bool LoadExtMap();
  bool _InsertExtension(const CFileObject& file, const std::string& ext, int& id);
  bool InsertPath_Fast(const std::string& folder, int& pathId);
  bool InsertPath_Slow(const std::string& folder, int& pathId);
  bool _UpdatePathCase(const std::string& folder, int& pathId, bool& existed);
  void DoCaching(const char* what);

  FfeResult _ReindexRename_Folder(CFileFind_Core& core, int& kind, const std::string& newFolder,
                                  const std::string& oldFolder);
  bool _DeleteIndex_ByPath(const std::string& root, Clock::time_point tick,
                           const std::vector<std::pair<int, std::string>>& rows, bool force);
  bool DeleteWordCounts_OfPath(int pathId);
  bool KeptByOffline(const std::string& path, const CMapStrToInt& offline) const;

  void FclLog(const std::string& text);
  void _AlwaysLog(const std::string& text);

  std::string roots_;
  CFileFind_Settings settings_;
  CFileFind_Query query_;
  CFileFind_Results results_;
  CFullTextIndexer indexer_;
  CMapStrToInt pathMap_{kPathMapSize};     // Path -> PathID, keys as stored
  bool pathMapLoaded_ = false;
  CMapIntToInt unvisited_{kPathMapSize};   // PathID -> 1, not met again yet
  MAdoDb* db_ = nullptr;
  Clock::time_point lastTick_{};
  CDlgProgress* prog_ = nullptr;
  bool skipHidden_ = false;                // dot folders and NoSearch types left out
  CLogMgr* log_ = nullptr;
  MAdoRec pathRs_;                         // kept-open insert on Path
  bool pathRsOpen_ = false;
  int fPath_ = -1;
  CMapStrToInt extMap_{kExtMapSize};       // lower-case ExtText -> ExtID
  bool extMapLoaded_ = false;
  int pstExtId_ = -1;
  int defaultMaxKb_ = 2048;
  CPathMgr* pathMgr_ = nullptr;
  bool pathsChanged_ = false;
  bool fast_ = false;

  std::vector<std::string> list_;          // listing lines of index mode 0
  CMapStrToInt netMounts_{127};            // network mount points of this walk
  CMapStrToInt keptFolders_{127};          // SearchPathA's folders kept
  CMapStrToInt* offline_ = nullptr;        // where the walk records kept folders
  std::vector<std::string> partitions_;    // word-count tables, for folder deletes
};
