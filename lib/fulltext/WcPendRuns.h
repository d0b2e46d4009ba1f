// Sorted runs of pending word-count rows set aside in a scratch file, so
// that a partition's rows can be written in word order in batches far
// larger than the memory of its pending list.
//
// Why: a row goes into its table's word index at a place set by its word,
// so a batch touches about one index page per row once the index has many
// more pages than the batch has rows; and every page touched is read,
// written to the write-ahead log and copied back into the file. A list that
// sets its sorted rows aside here each time it fills, and writes them all
// at once later, touches each page once for many more rows, however large
// the index has grown. The file holds 12 bytes per row and nothing of it
// outlives the process: rows lost with it belong to files still marked
// incomplete, which the next reindex reads again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/Status.h"

namespace platform {
class ScratchFile;
}

struct CPEND;

class WcPendRuns {
 public:
  // The scratch file is made in `folder` when the first run arrives.
  explicit WcPendRuns(std::string folder);
  ~WcPendRuns();
  WcPendRuns(const WcPendRuns&) = delete;
  WcPendRuns& operator=(const WcPendRuns&) = delete;

  // Sets `count` rows aside as one run; they must be in (WordID, FileID)
  // order. On failure nothing of them is kept.
  util::Status AddRun(const CPEND* rows, int count);
  const std::string& Folder() const { return folder_; }
  int RunCount() const { return static_cast<int>(runs_.size()); }
  int64_t RowCount() const { return rows_; }

  // Calls `visit` for every row of the runs and of `last` (`lastCount`
  // rows in order, taken as the newest run) in (WordID, FileID) order;
  // rows of equal keys come in the order their runs were added. The runs
  // are kept: Clear forgets them.
  util::Status Merge(const CPEND* last, int lastCount, const std::function<void(const CPEND&)>& visit) const;
  // Forgets every run.
  void Clear();

 private:
  struct Run {
    int64_t first;  // row number of its first row in the file
    int64_t count;
  };
  class Reader;

  std::string folder_;
  std::unique_ptr<platform::ScratchFile> file_;
  std::vector<Run> runs_;
  int64_t rows_ = 0;
};
