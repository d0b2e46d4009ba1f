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

#include "services/AppServices.h"

class CDlgProgress;
class MAdoDb;
class MFileFind;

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

// One run of the driver: what it indexes and how.
struct ReindexRequest {
  int mode = rlTakeLock;         // eReindexLockMode
  MFileFind* finder = nullptr;   // initialised with the database and log
  CDlgProgress* prog = nullptr;  // null: a window is made for the run
  bool initial = false;          // the install's first indexing
  std::string folder = {};       // "" reindexes every index path; a folder keeps its letter case
  bool fast = false;             // file names only; the next full reindex reads the texts
  bool monitor = false;          // the caller is the auto-index monitor, which holds the lock
  // Called with false before indexing and true after; may be empty.
  std::function<void(bool)> hideWindow = {};
  bool finishCompleted = true;   // the window closes with "Completed" after a walk that completed
  ReindexEnd* end = nullptr;     // receives how the run ended; may be null
  bool runsInstall = false;      // the process runs the install, which writes the records itself
  // Steps of other subsystems run after a reindex that changed the index;
  // each may be empty.
  std::function<void()> reloadWordUsage = {};
  std::function<void(CDlgProgress*)> refreshStatistics = {};
  // Receives the engine's words when the run failed on the database; may be
  // null.
  std::string* failure = nullptr;
};

// The driver, on the application's database, log, path rules, settings and
// indexing lock. The user's wish to leave (from the progress window) goes to
// `app.requestExit`. True when the walk completed.
bool _ReindexDb(AppServices& app, const ReindexRequest& request);

// Step of the driver: the purge of files whose type is marked NoSearch (at
// or below `folder`, "" for all), in batches of 148. Returns the number of
// files removed.
int ReindexPurgeNoSearch(MAdoDb& db, MFileFind& finder, const std::string& folder);

// Step of the driver: the Path row of a folder handed to another process,
// added when missing. 0 when it cannot be had.
int ReindexPathIdForHandOver(MAdoDb& db, const std::string& folder);
