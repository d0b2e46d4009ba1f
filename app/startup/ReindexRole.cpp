// The "Reindex" and "ReindexFast" roles: the reindex driver over one folder
// or over every index path, on the opened index.
#include <cstdio>

#include "database/CompactDb.h"
#include "finder/FileFind.h"
#include "index/PathsCommand.h"
#include "index/ReindexDb.h"
#include "startup/Scrying2App.h"
#include "ui/WindowLaunch.h"
#include "util/ProgramNames.h"

int CScrying2App::ReindexRole(int code) {
  // Started from a window ("--gui"): the progress and the boxes are windows,
  // the reindex runs beside them.
  if (WindowsForced()) return RunWithProgressWindows([this, code] { return ReindexWork(code); });
  return ReindexWork(code);
}

int CScrying2App::ReindexWork(int code) {
  // The folder as the index paths spell it: absolute, in the letter case
  // given (the file system sees it as given).
  std::string folder;
  if (!command_.commandArg.empty()) folder = NormaliseIndexPath(command_.commandArg);

  MFileFind finder;
  finder.Init(&db_, &log_);
  ReindexEnd end = ReindexEnd::kFailed;
  std::string failure;
  // The statistics texts shown to the user follow the index.
  auto refreshStatistics = [this](CDlgProgress* prog) { CDbCompact(services_).RefreshStatisticsTexts(prog); };
  _ReindexDb(services_, {.mode = rlTakeLock,
                         .finder = &finder,
                         .folder = folder,
                         .fast = code == kArgReindexFast,
                         .end = &end,
                         .refreshStatistics = refreshStatistics,
                         .failure = &failure});
  if (end == ReindexEnd::kHandedOver)
    std::fprintf(stderr, "%s: another process is indexing; the reindex was handed to it\n", kExeName);
  if (end == ReindexEnd::kFailed)
    std::fprintf(stderr, "%s: Indexing Failed%s%s\n", kExeName, failure.empty() ? "" : ": ", failure.c_str());
  return end == ReindexEnd::kCompleted || end == ReindexEnd::kHandedOver ? kExitOk : kExitFailed;
}
