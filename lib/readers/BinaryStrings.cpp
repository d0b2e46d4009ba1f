// Extracting the printable runs of binary files.
#include "readers/BinaryStrings.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "readers/FullTextTypes.h"
#include "readers/InputFile.h"
#include "text/String2.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"

namespace {

// The window's messages are pumped at most this often while reading.
constexpr auto kPumpInterval = std::chrono::milliseconds(123);

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The run as it is kept: white space trimmed and one leading apostrophe,
// comma or backtick dropped.
std::string_view TrimRun(std::string_view run) {
  while (!run.empty() && IsWhite(run.front())) run.remove_prefix(1);
  while (!run.empty() && IsWhite(run.back())) run.remove_suffix(1);
  if (!run.empty() && (run.front() == '\'' || run.front() == ',' || run.front() == '`'))
    run.remove_prefix(1);
  return run;
}

// A progress window for a long read, polled for cancel at most every
// kPumpInterval.
class ReadProgress {
 public:
  ReadProgress() {
    dialog_.Init({.timerMs = 500});
    dialog_.DisplayNoLatency(pmMainLine, "Reading, Please Wait...");
  }
  ~ReadProgress() { dialog_.Stop(esSucceeded, "", true); }

  // Shows the block number; false when the user canceled.
  bool Block(int block) {
    text_ = StrFormat("Reading Block %d", block);
    dialog_.Display(pmSecondLine, text_);
    auto now = std::chrono::steady_clock::now();
    bool canceled = dialog_.CanceledByUser_FAST();
    if (!canceled && now - lastPump_ >= kPumpInterval) {
      lastPump_ = now;
      canceled = dialog_.CanceledByUser();
    }
    if (canceled) dialog_.DisplayNoLatency(pmSecondLine, text_ + " (Please Wait, Canceling...)");
    return !canceled;
  }

 private:
  CDlgProgress dialog_;
  std::string text_;
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace

util::Status CExeMgr::OpenReadAll(const std::string& path, std::string& text, std::string& note, int& state,
                                  bool progress, bool sorted, int64_t limit) {
  // `text` is cleared first, so a failed open returns with empty text; `note` and `state` change
  // only when the limit is passed.
  text.clear();
  fulltext::InputFile file;
  util::Status opened = file.Open(path);
  if (!opened.ok()) return opened;
  std::unique_ptr<ReadProgress> window;
  if (progress) window = std::make_unique<ReadProgress>();

  // Carriage returns belong to a run unless the runs are listed one a line.
  const bool crIsWord = !sorted;
  std::unordered_set<std::string> distinct;
  int64_t kept = 0;
  int64_t readBytes = 0;
  try {
    // The buffer holds one block. ReadFull fills it unless the file ends, so a short block marks
    // the end of the file, as tested at the bottom of the loop.
    std::vector<char> buffer(kBlockSize);
    for (int block = 1;; block++) {
      if (window && !window->Block(block)) break;
      util::StatusOr<size_t> read = file.ReadFull(buffer.data(), buffer.size());
      // A read error returns at once; in unsorted mode the runs already appended stay in `text`.
      if (!read.ok()) return read.status();
      const size_t got = *read;
      if (got == 0) break;
      readBytes += static_cast<int64_t>(got);
      // Runs are found within each block, so a run that crosses a block boundary is cut in two,
      // and each half must pass kShortestDropped on its own.
      CString2 chunk(std::string(buffer.data(), got));
      bool hasPeriod;
      int pos = 0, len = 0;
      for (;;) {
        std::string_view run = chunk.TokFast_Ex2(hasPeriod, pos, len, EGRAM_BINARY_STRINGS, crIsWord,
                                                 false, false, 2);
        if (pos < 0) break;
        run = TrimRun(run);
        // The length is checked after trimming: "  hello world " becomes 11 characters and is
        // kept, while "abcdefg" (7) is dropped.
        if (static_cast<int>(run.size()) <= kShortestDropped) continue;
        if (sorted) {
          // In sorted mode `kept` counts only the characters of new distinct runs, so repeated
          // strings never bring the limit nearer.
          if (distinct.emplace(run).second) kept += static_cast<int64_t>(run.size());
          continue;
        }
        for (char c : run) {
          text += c;
          // A carriage return inside a run gets a line feed after it. Each run ends with one
          // space, and `kept` is the whole text size including these additions.
          if (c == '\r') text += '\n';
        }
        text += ' ';
        kept = static_cast<int64_t>(text.size());
      }
      // The limit is checked only after a whole block, so the text can pass `limit` by up to one
      // block's runs. With FLT_NO_NOTE this test never fires and the whole file is read.
      if (kept > limit && (state == FLT_NONE || state == FLT_PARTIAL)) {
        // When the block that passed the limit was the file's last, nothing is missing, so the
        // read stops without a note. For a 2,000,000-byte file stopped after block 1 (900,000
        // bytes), the note gets 45.0 percent.
        if (file.Size() > readBytes) {
          state = FLT_PARTIAL;
          note = CFormatNumeric::GenPartialLoadText(100.0 * static_cast<double>(readBytes) /
                                                    static_cast<double>(file.Size()));
        }
        break;
      }
      if (got < buffer.size()) break;  // the end of the file
    }
    if (sorted) {
      std::vector<std::string> runs(distinct.begin(), distinct.end());
      std::sort(runs.begin(), runs.end(), [](const std::string& a, const std::string& b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        // Strings equal apart from case fall back to byte order, so "Abc" comes before "abc".
        return c != 0 ? c < 0 : a < b;
      });
      for (size_t i = 0; i < runs.size(); i++) {
        // Strings are joined with CR LF, with no separator after the last one.
        if (i) text += "\r\n";
        text += runs[i];
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory frees any partial text. `state` and `note` may already have been set by an
    // earlier block.
    text.clear();
    text.shrink_to_fit();
    return fulltext::OutOfMemory();
  }
  return util::Status::OK();
}
