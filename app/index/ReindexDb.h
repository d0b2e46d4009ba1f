// The reindex driver: brings the index in line with the file system below
// the index paths (or one folder). Around the folder walk it takes the
// indexing lock or hands the request to the process that holds it, lowers
// the thread to idle priority, runs the progress window, removes file types
// left out of searching, estimates the work, walks, deletes folders not met
// again, and records the run in IndexInfo and IndexHistory.
//
// Used by the "Reindex" and "ReindexFast" start-up commands, and later by
// the search screen, the install and the auto-index monitor.
#pragma once

#include <functional>
#include <string>

class CAppSettings;
class CDbSysSettings;
class CDlgProgress;
class CLogMgr;
class CPathMgr;
class MAdoDb;
class MFileFind;

// What a reindex borrows from the application object.
struct CReindexApp {
  MAdoDb* db = nullptr;
  CLogMgr* log = nullptr;
  CPathMgr* paths = nullptr;
  CDbSysSettings* dbSettings = nullptr;  // SysSetting values and the indexed-file count
  const CAppSettings* settings = nullptr;
  bool runsInstall = false;  // the process runs the install, which writes the records itself
  std::function<bool()> takeIndexingLock;
  std::function<void()> releaseIndexingLock;
  std::function<void()> requestExit;  // the user asked to leave from the progress window
  // Steps of other subsystems run after a reindex that changed the index;
  // each may be empty.
  std::function<void()> reloadWordUsage;
  std::function<void(CDlgProgress*)> refreshStatistics;
  // Set by a run that failed on the database: the engine's words.
  std::string failure;
};

// Hand-over modes.
enum eReindexLockMode : int {
  rlTakeLock = 0,    // take the indexing lock; hand over when another process holds it
  rlNoLock = 1,      // run without the lock
  rlHandOver = 2,    // always hand the request over
};

// How a run ended, for callers that report it (the command line's exit code).
enum class ReindexEnd {
  kCompleted,
  kHandedOver,  // another process holds the indexing lock and was asked to do it
  kNoPaths,
  kOmitted,     // the folder is omitted by the path rules
  kCanceled,
  kFailed,
};

// The driver. `finder` is initialised with the database and log; `prog` null
// creates a window for the run; `folder` null or empty reindexes every index
// path (a folder keeps its letter case); `hideWindow` (may be empty) is called
// with false before indexing and true after. True when the walk completed.
bool _ReindexDb(CReindexApp& app, int mode, MFileFind* finder, CDlgProgress* prog, bool initial,
                const std::string* folder, bool fast, bool monitor, const std::function<void(bool)>& hideWindow,
                bool finishCompleted, ReindexEnd* end = nullptr);

// Step of the driver: the purge of files whose type is marked NoSearch (at
// or below `folder`, "" for all), in batches of 148. Returns the number of
// files removed.
int ReindexPurgeNoSearch(MAdoDb& db, MFileFind& finder, const std::string& folder);

// Step of the driver: the Path row of a folder handed to another process,
// added when missing. 0 when it cannot be had.
int ReindexPathIdForHandOver(MAdoDb& db, const std::string& folder);
