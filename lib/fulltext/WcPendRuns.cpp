// Setting sorted runs aside and merging them back.
#include "fulltext/WcPendRuns.h"

#include <algorithm>
#include <queue>
#include <utility>

#include "fulltext/WcPendList.h"
#include "platform/ScratchFile.h"

// Reads one run (or the rows in memory) a buffer at a time.
class WcPendRuns::Reader {
 public:
  static constexpr int64_t kBufferRows = 4096;

  // A run in the file.
  Reader(const platform::ScratchFile* file, const Run& run) : file_(file), next_(run.first), end_(run.first + run.count) {}
  // Rows in memory.
  Reader(const CPEND* rows, int count) : memory_(rows), end_(count) {}

  // The row at hand; valid while !Done().
  const CPEND& Row() const { return memory_ ? memory_[next_] : buffer_[at_]; }
  bool Done() const { return next_ >= end_; }
  util::Status Start() { return memory_ ? util::Status::OK() : Fill(); }
  util::Status Advance() {
    ++next_;
    if (memory_ || Done()) return util::Status::OK();
    return ++at_ < buffer_.size() ? util::Status::OK() : Fill();
  }

 private:
  util::Status Fill() {
    at_ = 0;
    buffer_.resize(static_cast<size_t>(std::min(kBufferRows, end_ - next_)));
    if (buffer_.empty()) return util::Status::OK();
    return file_->ReadAt(next_ * static_cast<int64_t>(sizeof(CPEND)), buffer_.data(), buffer_.size() * sizeof(CPEND));
  }

  const platform::ScratchFile* file_ = nullptr;
  const CPEND* memory_ = nullptr;
  int64_t next_ = 0;  // row number of the row at hand
  int64_t end_;
  std::vector<CPEND> buffer_;
  size_t at_ = 0;  // the row at hand in the buffer
};

WcPendRuns::WcPendRuns(std::string folder) : folder_(std::move(folder)) {}
WcPendRuns::~WcPendRuns() = default;

util::Status WcPendRuns::AddRun(const CPEND* rows, int count) {
  if (count <= 0) return util::Status::OK();
  if (!file_) {
    auto made = platform::ScratchFile::Create(folder_);
    if (!made.ok()) return made.status();
    file_ = std::move(*made);
  }
  const int64_t first = file_->Size() / static_cast<int64_t>(sizeof(CPEND));
  if (util::Status written = file_->Append(rows, static_cast<size_t>(count) * sizeof(CPEND)); !written.ok())
    return written;
  runs_.push_back(Run{first, count});
  rows_ += count;
  return util::Status::OK();
}

util::Status WcPendRuns::Merge(const CPEND* last, int lastCount,
                               const std::function<void(const CPEND&)>& visit) const {
  std::vector<Reader> readers;
  readers.reserve(runs_.size() + 1);
  for (const Run& run : runs_) readers.emplace_back(file_.get(), run);
  readers.emplace_back(last, lastCount);
  // The heap holds the number of each reader not yet done; the smallest
  // key comes first, and of equal keys the older run.
  auto after = [&readers](size_t a, size_t b) {
    const CPEND& x = readers[a].Row();
    const CPEND& y = readers[b].Row();
    if (x.WordID != y.WordID) return x.WordID > y.WordID;
    if (x.FileID != y.FileID) return x.FileID > y.FileID;
    return a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(after)> heap(after);
  for (size_t i = 0; i < readers.size(); ++i) {
    if (util::Status started = readers[i].Start(); !started.ok()) return started;
    if (!readers[i].Done()) heap.push(i);
  }
  while (!heap.empty()) {
    const size_t i = heap.top();
    heap.pop();
    visit(readers[i].Row());
    if (util::Status moved = readers[i].Advance(); !moved.ok()) return moved;
    if (!readers[i].Done()) heap.push(i);
  }
  return util::Status::OK();
}

void WcPendRuns::Clear() {
  runs_.clear();
  rows_ = 0;
  // A file that cannot be emptied is dropped; the next run makes another.
  if (file_ && !file_->Clear().ok()) file_.reset();
}
