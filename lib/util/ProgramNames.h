// The names by which the program's processes find each other: the program's
// name and version, its executable, the three named locks and the five
// registered messages. Every process forms them the same way, so they must
// not change between builds of one version.
#pragma once

#include "util/Version.h"

inline constexpr const char* kAppName = "Lookwise";
inline constexpr const char* kAppVersion = LOOKWISE_VERSION;
inline constexpr const char* kExeName = "Lookwise56";
// The updater, a program of its own beside Lookwise56.
inline constexpr const char* kUpdaterExeName = "Patchrunner";
// The start of the version record in the Lookwise56 program file: these
// bytes, the four-part version, a NUL byte.
inline constexpr const char* kVersionRecordPrefix = "@(#)Lookwise56 ";

// Named locks, formed from "AppExe__%s %s" with the name and the two-part
// version. The first is held by the first interactive (or reindex)
// instance, the second while an install runs, the third by the one process
// that indexes.
inline constexpr const char* kSingleInstanceLock = "AppExe__Lookwise 5.6";
inline constexpr const char* kInstallLock = "AppExe__Lookwise 5.6__Install";
inline constexpr const char* kIndexingLock = "AppExe__Lookwise 5.6-Indexing";

// Registered messages, always broadcast (posted, never sent).
// Every window closes; wParam 0, lParam 0.
inline constexpr const char* kMsgExitNow = "5.6LOOKWISE-EXIT-NOW";
// To the auto-index monitor: wParam 1 queues a reindex of the folder whose
// PathID is lParam (0: all index paths); wParam 0 makes the monitor exit.
inline constexpr const char* kMsgReindex = "5.6LOOKWISE-REINDEX";
// The search window comes to the front; wParam 0, lParam 0.
inline constexpr const char* kMsgShowSearchDlg = "5.6LOOKWISE-SHOW-SEARCHDLG";
// To the auto-index monitor: wParam non-zero reloads the file types, 0 the
// index paths.
inline constexpr const char* kMsgPathsChange = "5.6LOOKWISE-PATHS-CHANGE";
// The search window empties its caches; wParam 1.
inline constexpr const char* kMsgPathsClearCache = "5.6LOOKWISE-PATHS-CLEARCACHE";
