// What the watcher tests share: a handler that records every notification
// as one line, and waiting on a condition with a generous limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "watch/DirectoryChangeWatcher.h"

namespace watchtest {

// Each override formats its notification as one line with a short tag and hands it to Add, which
// stores it with the calling thread's id, so tests can check both what arrived and on which
// thread.
class Recorder : public CDirectoryChangeHandler {
 public:
  void On_FileAdded(const std::string& f, const std::string& s) override { Add("add " + f + "|" + s); }
  void On_FileRemoved(const std::string& f, const std::string& s) override { Add("del " + f + "|" + s); }
  void On_FileModified(const std::string& f, const std::string& s) override { Add("mod " + f + "|" + s); }
  // The first argument is ignored, so a rename is recorded only as "ren old>new".
  void On_FileNameChanged(const std::string&, const std::string& o, const std::string& n) override {
    Add("ren " + o + ">" + n);
  }
  void On_WatchStarted(int e, const std::string& f) override { Add("start " + std::to_string(e) + " " + f); }
  void On_WatchStopped(const std::string& f) override { Add("stop " + f); }
  void On_RescanNeeded(eWatchRescan why, const std::string& f) override {
    // The reason is recorded as the enum's integer value.
    Add("rescan " + std::to_string(why) + " " + f);
  }

  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(line);
    threads_.push_back(std::this_thread::get_id());
  }
  // Returns a copy taken under the lock, so Has and Count scan a snapshot while watcher threads
  // keep calling Add.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return threads_;
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : Lines())
      if (l == line) return true;
    return false;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line;
    return n;
  }
  // Both vectors are emptied together so each line keeps the same index as its thread id.
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.clear();
    threads_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<std::thread::id> threads_;
};

// Polls `done` until it holds or `limit` passes.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // The steady clock keeps a change of the wall clock from shortening or stretching the wait.
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check after the limit, so a condition that became true during the final sleep still
  // counts.
  return done();
}

}  // namespace watchtest
