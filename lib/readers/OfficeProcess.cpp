// Starting the office helper, speaking its protocol, and restarting it.
#include "readers/OfficeProcess.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/PipedChild.h"
#include "util/Format.h"

namespace fs = std::filesystem;

namespace fulltext {

namespace {

using platform::PipedChild;

// Longest record accepted from the helper.
constexpr size_t kMaxRecord = size_t{256} << 20;
// How long a closing office may take before it is killed.
constexpr int kCloseWaitMs = 10 * 1000;

// Scans each PATH entry for a regular file called `name` and returns the first match, or "" when
// there is none. With PATH unset it falls back to the three standard folders. Empty entries are
// skipped, so "/a::/b" tries only "/a" and "/b".
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::error_code ec;
      fs::path candidate = fs::path(dir) / name;
      if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    // Moving one past the colon ends the loop after the last entry, because `end` is then
    // dirs.size() and `start` goes beyond it.
    start = end + 1;
  }
  return {};
}

// Starts of one process get profile folders of their own.
int NextProfileNumber() {
  // Numbers the profiles of one process in turn, so that a second profile in the same process gets
  // "-1" and never reuses "-0".
  static int next = 0;
  return next++;
}

}  // namespace

// The search order is $LOOKWISE_OFFICE as given and unchecked, then "soffice" on PATH, then
// "libreoffice". A symlinked launcher is resolved to its real folder before soffice.bin is looked
// for beside it.
std::string COfficeProcess::FindOffice() {
  if (const char* env = std::getenv("LOOKWISE_OFFICE")) return env;
  std::string soffice = FindOnPath("soffice");
  if (soffice.empty()) soffice = FindOnPath("libreoffice");
  if (soffice.empty()) return {};
  // "soffice" is a launcher script; the office itself is soffice.bin beside
  // its real location. Running it directly makes its process ours to watch.
  std::error_code ec;
  fs::path real = fs::canonical(soffice, ec);
  if (!ec) {
    fs::path bin = real.parent_path() / "soffice.bin";
    if (fs::is_regular_file(bin, ec)) return bin.string();
  }
  return soffice;
}

COfficeProcess::COfficeProcess(OfficeOptions options)
    : options_(std::move(options)), child_(std::make_unique<PipedChild>()) {}

COfficeProcess::~COfficeProcess() { Stop(); }

bool COfficeProcess::IsRunning() const { return child_->IsRunning(); }

pid_t COfficeProcess::HelperPid() const { return child_->IsRunning() ? child_->Pid() : 0; }

util::Status COfficeProcess::Start() {
  // A running helper is kept, so Read can call Start before every attempt at no cost.
  if (child_->IsRunning()) return util::Status::OK();
  const std::string office = options_.office.empty() ? FindOffice() : options_.office;
  std::error_code ec;
  if (office.empty() || !fs::is_regular_file(office, ec))
    return util::Status::NotSupported(office.empty() ? "LibreOffice (soffice) is not installed"
                                                     : "The office program " + office + " is not there");
  // A profile name such as "profile-4321-0" is chosen once per object, until Stop clears it. Only
  // then are profiles of dead processes swept, so a restart after DoKill reuses the same folder.
  if (profile_.empty()) {
    std::string root = options_.profileRoot.empty() ? platform::DataFolder() + "Office/" : options_.profileRoot;
    if (root.back() != '/') root += '/';
    profile_ = root + StrFormat("profile-%d-%d", static_cast<int>(::getpid()), NextProfileNumber());
    RemoveStaleProfiles(root);
  }
  if (util::Status made = platform::EnsurePrivateFolder(profile_); !made.ok())
    return util::Status::NotSupported("The office profile folder cannot be made: " + made.message());
  std::vector<std::string> argv = options_.helper;
  if (argv.empty()) {
    std::error_code ec2;
    // The script reads sys.argv[1] and [2]. With "-c" Python sets argv[0] to "-c", so the office
    // and the profile appended below land in those two places.
    argv = {fs::exists("/usr/bin/python3", ec2) ? "/usr/bin/python3" : "python3", "-c", kOfficeHelperScript};
  }
  argv.push_back(office);
  argv.push_back(profile_);
  int rc = child_->Start(argv, "");
  if (rc != 0) return util::Status::NotSupported("The office helper cannot be started: " + std::string(strerror(rc)));
  std::string line;
  auto r = child_->ReadLine(line, PipedChild::MonotonicMs() + options_.startTimeoutMs);
  // "READY 1234" gives an office pid of 1234, read from offset 6.
  if (r == PipedChild::ReadResult::kOk && line.rfind("READY ", 0) == 0) {
    officePid_ = static_cast<pid_t>(std::atoi(line.c_str() + 6));
    return util::Status::OK();
  }
  std::string error;
  // A start failure arrives as "F <length>" followed by its bytes. Only messages under 4096 bytes
  // are read, and each gets one second.
  if (r == PipedChild::ReadResult::kOk && line.rfind("F ", 0) == 0) {
    std::string message;
    size_t n = std::strtoul(line.c_str() + 2, nullptr, 10);
    if (n < 4096) child_->ReadBytes(n, message, PipedChild::MonotonicMs() + 1000);
    error = "The office program cannot be started: " + message;
  } else {
    error = r == PipedChild::ReadResult::kTimedOut ? "The office program did not start in time"
                                                    : "The office program cannot be started";
  }
  // Any failed start kills the helper, so the next Start launches both anew.
  DoKill();
  return util::Status::NotSupported(error);
}

// Profiles left by processes that ended without closing their office.
void COfficeProcess::RemoveStaleProfiles(const std::string& root) {
  // Read errors leave `ec` set and yield no entries, so a missing root is simply skipped.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("profile-", 0) != 0) continue;
    // atoi stops at the dash, so "profile-4321-0" gives 4321. The current process and live
    // processes keep their folders.
    const int pid = std::atoi(name.c_str() + 8);
    std::error_code ec2;
    if (pid > 0 && pid != ::getpid() && !PipedChild::ProcessExists(pid)) fs::remove_all(entry.path(), ec2);
  }
}

// Unlike Stop, this neither waits nor removes the profile, so a restart finds the folder as it was
// left.
void COfficeProcess::DoKill() {
  child_->Kill();
  officePid_ = 0;
}

void COfficeProcess::Stop() {
  if (child_->IsRunning()) child_->Close(kCloseWaitMs);
  officePid_ = 0;
  if (!profile_.empty()) {
    std::error_code ec;
    fs::remove_all(profile_, ec);
    profile_.clear();
  }
}

// A line holding only a tag ("E", "R", "P") has no text, while "C 3" is followed by 3 bytes. An
// empty line, a closed pipe or a length above kMaxRecord counts as the helper being gone.
COfficeProcess::Reply COfficeProcess::ReadReply(std::vector<OfficeItem>& items, int64_t deadline) {
  std::string line;
  for (;;) {
    auto r = child_->ReadLine(line, deadline);
    if (r == PipedChild::ReadResult::kTimedOut) return Reply::kTimedOut;
    if (r != PipedChild::ReadResult::kOk || line.empty()) return Reply::kGone;
    const char tag = line[0];
    if (tag == 'E') return Reply::kDone;
    std::string text;
    if (line.size() > 2) {
      size_t n = std::strtoul(line.c_str() + 2, nullptr, 10);
      if (n > kMaxRecord) return Reply::kGone;
      r = child_->ReadBytes(n, text, deadline);
      if (r == PipedChild::ReadResult::kTimedOut) return Reply::kTimedOut;
      if (r != PipedChild::ReadResult::kOk) return Reply::kGone;
    }
    items.push_back({tag, std::move(text)});
  }
}

util::Status COfficeProcess::Read(const std::string& kind, const std::string& path, std::vector<OfficeItem>& items) {
  // A second try only after the office died under the first one.
  for (int attempt = 0; attempt < 2; attempt++) {
    items.clear();
    util::Status started = Start();
    if (!started.ok()) return started;
    // The request is "<kind> <length>\n" followed by the path bytes. A failed write kills the
    // helper and uses up one of the two attempts.
    if (!child_->Write(StrFormat("%s %zu\n", kind.c_str(), path.size()) + path)) {
      DoKill();
      continue;
    }
    switch (ReadReply(items, PipedChild::MonotonicMs() + options_.timeoutMs)) {
      case Reply::kDone: {
        // The last failure record, when there is one, says why the
        // document could not be read.
        auto failed = std::find_if(items.rbegin(), items.rend(), [](const OfficeItem& i) { return i.tag == 'F'; });
        // F records with empty text are dropped together with the rest, and the read succeeds.
        if (failed == items.rend() || failed->text.empty()) {
          items.erase(std::remove_if(items.begin(), items.end(), [](const OfficeItem& i) { return i.tag == 'F'; }),
                      items.end());
          return util::Status::OK();
        }
        util::Status status = util::Status::IoError(failed->text);
        items.clear();
        return status;
      }
      // A time-out is never retried: the document is given up and the office killed.
      case Reply::kTimedOut:
        DoKill();
        items.clear();
        return util::Status::TimedOut(StrFormat(
            "The document took longer than %d seconds and was abandoned (the office program was restarted)",
            options_.timeoutMs / 1000));
      // Leaving the switch retries once, with Start launching a fresh helper.
      case Reply::kGone:
        DoKill();
        break;
    }
  }
  items.clear();
  return util::Status::IoError("The office program ended while reading the document");
}

}  // namespace fulltext
