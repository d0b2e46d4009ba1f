// The four stages of the duplicate finder.
#include "tools/FindDups.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "finder/FileFind.h"
#include "hash/Hash.h"
#include "platform/FileIdentity.h"
#include "platform/Folders.h"
#include "progress/DlgProgress.h"
#include "util/FileHelper.h"
#include "util/FormatNumeric.h"
#include "util/Format.h"
#include "util/Maps.h"
#include "util/SortableStringArray.h"

// Entries are built by BuildList from the walker's listing; in the code here only DropHardLinks
// sets dropped, and the later stages skip dropped entries.
struct CFindDups::Entry {
  int64_t size = 0;
  std::string path;
  bool dropped = false;  // a second name of a file already listed, or unreadable
};

namespace {

using Clock = std::chrono::steady_clock;

// The count of files of each size, in buckets chosen by the Park-Miller
// step on the size, as the finder has always kept them.
class CSizeTable {
 public:
  // Each bucket is a short list of (size, count) pairs searched in order, so a size is found by
  // its bucket and then by exact value.
  explicit CSizeTable(uint32_t buckets) : buckets_(buckets) {}
  // Adds a zero count for a size not yet present and returns a reference for the caller to
  // increment; use it at once, as a later emplace_back into the same bucket may reallocate it.
  int& Count(int64_t size) {
    auto& bucket = buckets_[CFindDups::SizeBucket(size, static_cast<uint32_t>(buckets_.size()))];
    for (auto& [s, n] : bucket)
      if (s == size) return n;
    bucket.emplace_back(size, 0);
    return bucket.back().second;
  }
  // Unlike Count, Lookup never inserts; an unseen size gives 0.
  int Lookup(int64_t size) const {
    const auto& bucket = buckets_[CFindDups::SizeBucket(size, static_cast<uint32_t>(buckets_.size()))];
    for (const auto& [s, n] : bucket)
      if (s == size) return n;
    return 0;
  }

 private:
  std::vector<std::vector<std::pair<int64_t, int>>> buckets_;
};

// A group of files with one key, while a map is being filled.
struct PendingGroup {
  std::string key;  // checksum "+" size
  int64_t size = 0;
  std::vector<std::string> paths;
};

// Collects paths by key in first-seen order: index_ maps each key to its position in groups_, so
// groups keep the order in which their first file arrived.
class GroupMap {
 public:
  explicit GroupMap(unsigned buckets) : index_(buckets) {}
  void Add(const std::string& checksum, int64_t size, const std::string& path) {
    // The size is part of the key, so two files with one checksum but different sizes end in
    // different groups; a 1024-byte file's key is its checksum followed by "+1024".
    const std::string key = checksum + StrFormat("+%lld", static_cast<long long>(size));
    int at = -1;
    // On a hit Lookup fills at with the group's position; on a miss a new empty group is appended
    // and indexed.
    if (!index_.Lookup(key, at)) {
      at = static_cast<int>(groups_.size());
      index_.SetAt(key, at);
      groups_.push_back({key, size, {}});
    }
    groups_[at].paths.push_back(path);
  }
  const std::vector<PendingGroup>& Groups() const { return groups_; }

 private:
  CMapStrToInt index_;
  std::vector<PendingGroup> groups_;
};

bool StartsWithAny(const std::string& folder, const std::vector<std::string>& list) {
  // Empty entries are skipped, since an empty prefix would match every folder; the default lists
  // end in "/", so "/usr/" does not match a folder beginning "/usrdata/".
  for (const std::string& entry : list)
    if (!entry.empty() && folder.compare(0, entry.size(), entry) == 0) return true;
  return false;
}

// Whether a folder below the root is hidden: one of its names below the
// root begins with ".". (A dot folder counts as hidden and system here.)
bool HiddenBelowRoot(const std::string& folder, size_t rootLength) {
  // The scan starts at rootLength, which BuildList passes as the length of the root with its
  // trailing '/', so dots in the root's own path never count: root "/home/u/" with folder
  // "/home/u/.cache/x" gives true, with "/home/u/a.b/" false.
  for (size_t i = rootLength; i < folder.size(); ++i)
    if (folder[i] == '.' && (i == rootLength || folder[i - 1] == '/')) return true;
  return false;
}

void SortNoCase(std::vector<std::string>& list) {
  // Stable and case-insensitive, so names differing only in case keep their listing order.
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

// Byte comparison of two files of one size: 1 equal, 0 different, -1 when
// `a` cannot be read, -2 when `b` cannot be read.
int CompareFiles(const std::string& a, const std::string& b, const std::function<bool()>& canceled) {
  // Both files must have the same size; the loop relies on that to end when both reads come up
  // short together.
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa) return -1;
  if (!fb) return -2;
  constexpr size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> ba(new char[kChunk]), bb(new char[kChunk]);
  for (;;) {
    fa.read(ba.get(), kChunk);
    fb.read(bb.get(), kChunk);
    std::streamsize na = fa.gcount(), nb = fb.gcount();
    // A short read at the end sets eof and fail but not bad, so only bad() counts as a read error.
    if (fa.bad()) return -1;
    if (fb.bad()) return -2;
    if (na != nb || std::memcmp(ba.get(), bb.get(), static_cast<size_t>(na)) != 0) return 0;
    // A chunk shorter than 64 KiB means both files ended: 150000-byte files take chunks of 65536,
    // 65536 and 18928 bytes, and 131072-byte files end on an empty third read, which memcmp
    // compares as equal.
    if (na < static_cast<std::streamsize>(kChunk)) return 1;
    // Cancellation returns 0, the same as "different", so the caller has to check for cancellation
    // itself after each call.
    if (canceled()) return 0;
  }
}

}  // namespace

std::string CFindDups::FolderOf(const std::string& path) {
  std::string folder, name;
  CFileHelper::SplitPathFile(path, folder, name);
  return folder;
}

std::string CFindDups::NameOf(const std::string& path) {
  std::string name = path;
  CFileHelper::RemovePath(name);
  return name;
}

// Only the low 32 bits of the size are used, so sizes differing by a multiple of 2^32 share a
// bucket.
uint32_t CFindDups::SizeBucket(int64_t size, uint32_t tableSize) {
  // Schrage's method for 16807 * seed mod (2^31 - 1).
  int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFF));
  // Splitting the seed by 127773 keeps 16807 * lo - 2836 * hi within 32 bits, and adding 2^31 - 1
  // brings a negative result back into range.
  int32_t hi = seed / 127773;
  int32_t lo = seed % 127773;
  int32_t next = 16807 * lo - 2836 * hi;
  if (next < 0) next += 2147483647;
  // Size 1000 gives hi 0, lo 1000 and next 16807000, which lands in bucket 3220 of 40009; a
  // tableSize of 0 is treated as 1.
  return static_cast<uint32_t>(next) % (tableSize ? tableSize : 1);
}

// Only stage 2 shows fileCount; any stage other than 1, 2 or 3 gets the stage 4 title.
std::string CFindDups::StageTitle(int stage, int fileCount) {
  const std::string base = std::string(kAppName) + " 5.6 - File Duplicates ";
  switch (stage) {
    case 1: return base + "(1/4) Building List...";
    case 2: return base + StrFormat("(2/4) Analyzing [%s]...", CFormatNumeric::Format_i(fileCount).c_str());
    case 3: return base + "(3/4) Comparing Checksums...";
    default: return base + "(4/4) Grouping Results...";
  }
}

std::vector<std::string> CFindDups::DefaultSystemFolders() {
  return {"/bin/", "/boot/", "/dev/",  "/etc/", "/lib/",  "/lib32/", "/lib64/", "/libx32/", "/lost+found/",
          "/proc/", "/run/", "/sbin/", "/sys/", "/usr/", "/var/"};
}

std::vector<std::string> CFindDups::DefaultProgramFolders() {
  std::vector<std::string> list = {"/opt/", "/snap/", "/usr/local/", "/var/lib/flatpak/", "/var/lib/snapd/"};
  // A HOME without a trailing slash gets one, so the two added folders work as prefixes; an unset
  // or empty HOME adds neither.
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string h = home;
    if (h.back() != '/') h += '/';
    list.push_back(h + ".local/share/flatpak/");
    list.push_back(h + "snap/");
  }
  // The program's own folders: where the executable lies and its data folder.
  std::string exe = platform::ExecutablePath();
  // An empty executable path adds nothing, while the data folder is added as returned.
  if (!exe.empty()) list.push_back(FolderOf(exe));
  list.push_back(platform::DataFolder());
  return list;
}

// The caller's callback is asked first, then the progress dialog; either one cancels.
bool CFindDups::DoCanceled() {
  if (cancel_ && cancel_()) return true;
  return prog_ && prog_->CanceledByUser_FAST();
}

// Each stage first calls the hook, then shows its title on the progress dialog and resets its
// percentage to zero.
void CFindDups::DoStage(int stage, int fileCount) {
  if (stageHook_) stageHook_(stage);
  if (prog_) {
    prog_->DisplayNoLatency(2, StageTitle(stage, fileCount));
    prog_->PercentComplete(0, 0);
  }
}

bool CFindDups::DoProgress(int64_t done, int64_t total) {
  if (DoCanceled()) return false;
  // The percentage is done * 100 / total, so 50 of 200 gives 25; a total of 0 skips the dialog,
  // and a false return from PercentComplete counts as cancel.
  if (prog_ && total > 0 && !prog_->PercentComplete(static_cast<int>(done * 100 / total))) return false;
  return true;
}

FindDupsResult CFindDups::Run(const FindDupsOptions& options) {
  const Clock::time_point start = Clock::now();
  FindDupsResult r;
  std::vector<Entry> files;
  // The search stages run only when the list was built and the hard-link pass was not canceled;
  // each stage sets r.end and r.message itself.
  if (BuildList(options, files, r) && DropHardLinks(files, r)) {
    if (options.compareBytes)
      ByBytes(files, r);
    else
      ByChecksum(options, files, r);
  }
  // The report is written however the run ended, so a canceled or failed run still lists what was
  // left out so far.
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  WriteReport(r, options.compareBytes);

  // A run that ended in groups but found none becomes kNoDuplicates here, the only place that sets
  // it.
  if (r.end == eFindDupsEnd::kGroups || r.end == eFindDupsEnd::kNoDuplicates) {
    for (const FindDupsGroup& g : r.groups) r.wastedBytes += g.Wasted();
    if (r.groups.empty()) {
      r.end = eFindDupsEnd::kNoDuplicates;
      r.message = "Congratulations, No Duplicate Files!";
    }
    // The rate divides by at least 0.01 seconds to avoid dividing by zero, while the printed time
    // is the measured one; totalKB is in KB, so 2048 KB in 0.5 s gives a rate of 4096 KB per
    // second.
    const double secs = std::max(r.seconds, 0.01);
    r.status = StrFormat("%s Compared %s in %s seconds at a rate of %s per second.",
                         options.compareBytes ? "Binary" : "MD4 Checksum",
                         CFormatNumeric::SmartSize(static_cast<double>(r.totalKB)).c_str(),
                         StrFormat("%.2f", r.seconds).c_str(),
                         CFormatNumeric::SmartSize(static_cast<double>(r.totalKB) / secs).c_str());
  }
  r.sound = (r.end == eFindDupsEnd::kGroups || r.end == eFindDupsEnd::kTooFewFiles) ? "Click.wav" : "Clunk.wav";
  // The dialog is stopped with 0 and "CanceledByUser" only on cancel; every other end, a bad path
  // included, stops it with 1.
  if (prog_) {
    if (r.end == eFindDupsEnd::kCanceled)
      prog_->Stop(0, "CanceledByUser", true);
    else
      prog_->Stop(1, "", true);
  }
  return r;
}

// Stage 1: the list, the size table and the files left out.
bool CFindDups::BuildList(const FindDupsOptions& options, std::vector<Entry>& files, FindDupsResult& r) {
  // The stage is announced before the path is checked, so even a bad path shows the stage 1 title.
  DoStage(1);
  std::string root = options.folder;
  if (root.empty()) {
    r.end = eFindDupsEnd::kBadPath;
    r.message = "Specify a path with the [...] button";
    return false;
  }
  // The root always ends in '/', which HiddenBelowRoot relies on when given root.size().
  if (root.back() != '/') root += '/';
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; either is reported
  // as not found.
  if (!std::filesystem::is_directory(root, ec)) {
    r.end = eFindDupsEnd::kBadPath;
    r.message = "Path was not found: " + options.folder;
    return false;
  }

  MFileFind finder;
  finder.Settings().indexMode = 0;
  finder.Settings().applyPathRules = false;
  finder.Settings().showProgress = prog_ != nullptr;
  finder.Attach(prog_);
  // The walker shares the progress dialog during the walk and is detached afterwards, so later
  // stages drive the dialog alone.
  FfeResult walked = finder.SearchPathA(root);
  finder.Detach_ProgMgr();
  // A cancel seen after the walk also counts, even if the walk itself completed.
  if (walked == ffeCanceled || DoCanceled()) {
    r.end = eFindDupsEnd::kCanceled;
    r.message = "Canceled by user";
    return false;
  }
  if (walked == ffeFailed) {
    r.end = eFindDupsEnd::kFailed;
    r.message = "failed.";
    return false;
  }
  std::vector<std::string>& list = finder.GetList();
  r.filesListed = static_cast<int>(list.size());
  // Fewer than two listed files cannot hold a pair; this counts files before any are skipped
  // below.
  if (list.size() < 2) {
    r.end = eFindDupsEnd::kTooFewFiles;
    r.message = "Path Contains No Duplicates.";
    return false;
  }

  const std::vector<std::string> systemList =
      options.systemFolders.empty() ? DefaultSystemFolders() : options.systemFolders;
  const std::vector<std::string> programList =
      options.programFolders.empty() ? DefaultProgramFolders() : options.programFolders;
  // The maps cache folder verdicts so each folder is matched against the lists once; the numbers
  // are their bucket counts.
  CMapStrToInt systemSet(977), programSet(37);
  CMapStrToInt plainFolders(977);  // folders known to be neither
  std::vector<std::string> hidden;

  files.reserve(list.size());
  for (std::string& line : list) {
    // Each listing line holds the size, then '>', then the path; lines without a '>' or starting
    // with it are skipped.
    size_t gt = line.find('>');
    if (gt == std::string::npos || gt == 0) continue;
    Entry e;
    e.size = std::strtoll(line.c_str(), nullptr, 10);
    e.path = line.substr(gt + 1);
    // The total counts every parsed file in whole KB, including files skipped below, and a file
    // under 1024 bytes adds 0.
    r.totalKB += e.size / 1024;

    if (options.skipSystem || options.skipPrograms) {
      const std::string folder = FolderOf(e.path);
      // With skipSystem, any file whose name begins with "." is left out and listed in the report,
      // whatever its folder.
      if (options.skipSystem && NameOf(e.path).compare(0, 1, ".") == 0) {
        hidden.push_back(e.path);
        ++r.hiddenIgnored;
        continue;
      }
      // A folder already found to be neither system nor program skips all checks; only folders
      // passing both checks are cached here.
      if (!plainFolders.Contains(folder)) {
        bool isSystem = false;
        if (options.skipSystem) {
          // System checks come before program checks, so a folder in both lists counts as system
          // only; each folder is recorded once in the ignored lists.
          isSystem = systemSet.Contains(folder) || HiddenBelowRoot(folder, root.size()) ||
                     StartsWithAny(folder, systemList);
          if (isSystem) {
            if (!systemSet.Contains(folder)) {
              systemSet.SetAt(folder, 1);
              r.systemFoldersIgnored.push_back(folder);
            }
            continue;
          }
        }
        if (options.skipPrograms && (programSet.Contains(folder) || StartsWithAny(folder, programList))) {
          if (!programSet.Contains(folder)) {
            programSet.SetAt(folder, 1);
            r.programFoldersIgnored.push_back(folder);
          }
          continue;
        }
        plainFolders.SetAt(folder, 1);
      }
    }
    files.push_back(std::move(e));
  }
  // Frees the walker's listing, which is no longer needed once files holds the kept entries.
  list = {};
  SortNoCase(r.systemFoldersIgnored);
  SortNoCase(r.programFoldersIgnored);
  // At this point the report holds only the hidden files; WriteReport later puts its header and
  // the other blocks around them.
  r.report = "";
  if (!hidden.empty()) {
    r.report += "Other Ignored Files (SYSTEM or HIDDEN)\r\n";
    for (const std::string& p : hidden) r.report += "  " + p + "\r\n";
    r.report += "\r\n";
  }
  return true;
}

// Hard links and links to files: every name after the first of one file
// is left out (and reported), so one file is never its own duplicate.
bool CFindDups::DropHardLinks(std::vector<Entry>& files, FindDupsResult& r) {
  // Only sizes shared by two or more listed files are checked, since two names of one file always
  // have the same size.
  CSizeTable sizes(40009);
  for (const Entry& e : files) ++sizes.Count(e.size);
  std::map<std::pair<uint64_t, uint64_t>, size_t> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    Entry& e = files[i];
    if (sizes.Lookup(e.size) < 2) continue;
    platform::FileIdentity id;
    if (!platform::GetFileIdentity(e.path, &id)) continue;  // the checksum will find it unreadable
    // The first name found for a (device, inode) pair is kept; each later name is dropped and
    // reported as "later = first".
    auto [it, added] = seen.emplace(std::make_pair(id.device, id.inode), i);
    if (!added) {
      e.dropped = true;
      r.hardLinks.push_back(e.path + " = " + files[it->second].path);
    }
    // The cancel check runs every 256 files, starting with the first.
    if ((i & 255) == 0 && DoCanceled()) {
      r.end = eFindDupsEnd::kCanceled;
      r.message = "Canceled by user";
      return false;
    }
  }
  return true;
}

// Stages 2 to 4 with checksums.
bool CFindDups::ByChecksum(const FindDupsOptions& options, std::vector<Entry>& files, FindDupsResult& r) {
  // The table is counted again without dropped names, so a file whose only same-size partner was
  // its own second name is no longer a candidate.
  CSizeTable sizes(40009);
  for (const Entry& e : files)
    if (!e.dropped) ++sizes.Count(e.size);

  // Every cancel path in the checksum stages clears the groups found so far and returns false.
  auto canceled = [&] {
    r.end = eFindDupsEnd::kCanceled;
    r.message = "Canceled by user";
    r.groups.clear();
    return false;
  };

  CHash hash;
  hash.SetHashFormat(0);
  hash.SetHashOperation(2);
  hash.SetHashAlgorithm(hash::haMD4);
  const bool useSystem = options.useSystemService;

  // Stage 2: the first block of every file whose size is shared.
  DoStage(2, static_cast<int>(files.size()));
  // Stage 2 reads only the first kQuickBlock bytes of each candidate; an empty checksum means the
  // file could not be read, and it is listed as locked.
  hash.SetRead_Custom(1, kQuickBlock);
  GroupMap quick(kQuickMapSize);
  for (size_t i = 0; i < files.size(); ++i) {
    Entry& e = files[i];
    if (e.dropped || sizes.Lookup(e.size) < 2) continue;
    hash.SetHashFile(e.path);
    std::string sum = hash.DoHash(useSystem, false, nullptr);
    ++r.quickChecksums;
    if (sum.empty()) {
      r.locked.push_back(e.path);
      continue;
    }
    quick.Add(sum, e.size, e.path);
    // Progress is the file's index out of all entries, skipped ones included, and is checked only
    // after a file was added.
    if (!DoProgress(static_cast<int64_t>(i), static_cast<int64_t>(files.size()))) return canceled();
  }

  // Stage 3: whole files of the quick groups of two or more. A file no
  // longer than the first block was read whole already.
  DoStage(3);
  hash.SetRead_Default();
  GroupMap full(kFullMapSize);
  int64_t candidates = 0, done = 0;
  // The total for stage 3 counts only files in quick groups of two or more, the files this stage
  // goes through.
  for (const PendingGroup& g : quick.Groups())
    if (g.paths.size() > 1) candidates += static_cast<int64_t>(g.paths.size());
  for (const PendingGroup& g : quick.Groups()) {
    if (g.paths.size() < 2) continue;
    // The quick checksum is the key's part before the '+'.
    const std::string quickSum = g.key.substr(0, g.key.find('+'));
    for (const std::string& path : g.paths) {
      std::string sum;
      // A file no longer than the block was read whole in stage 2, so its quick checksum serves as
      // its full one without a second read.
      if (g.size <= kQuickBlock) {
        sum = quickSum;
      } else {
        hash.SetHashFile(path);
        bool stopped = false;
        // The hash may stop mid-file through this check; stopped then ends the run as canceled.
        hash.SetCancelCheck([this] { return DoCanceled(); });
        sum = hash.DoHash(useSystem, false, &stopped);
        ++r.fullChecksums;
        if (stopped) return canceled();
      }
      if (sum.empty()) {
        r.locked.push_back(path);
        continue;
      }
      // Files that shared a quick group but differ further on split here into separate full
      // groups.
      full.Add(sum, g.size, path);
      if (!DoProgress(++done, candidates)) return canceled();
    }
  }

  // Stage 4: groups of two or more, by size x count, largest first.
  DoStage(4);
  for (const PendingGroup& g : full.Groups()) {
    // Single files are dropped, and the checksum is cut from the key without the size.
    if (g.paths.size() < 2) continue;
    FindDupsGroup out;
    out.size = g.size;
    out.paths = g.paths;
    out.checksum = g.key.substr(0, g.key.find('+'));
    r.groups.push_back(std::move(out));
  }
  // Largest size times copy count first, then by checksum for ties: three 1000-byte copies (3000)
  // come before two 1400-byte copies (2800).
  std::stable_sort(r.groups.begin(), r.groups.end(), [](const FindDupsGroup& a, const FindDupsGroup& b) {
    const int64_t va = a.size * static_cast<int64_t>(a.paths.size());
    const int64_t vb = b.size * static_cast<int64_t>(b.paths.size());
    if (va != vb) return va > vb;
    return a.checksum < b.checksum;
  });
  // A cancel arriving after the last progress check still discards the groups.
  if (DoCanceled()) return canceled();
  r.end = eFindDupsEnd::kGroups;
  return true;
}

// Stages 2 to 4 by comparing bytes: the files of each size are split into
// classes of identical content, each file compared with the first file of
// each class until one matches.
bool CFindDups::ByBytes(std::vector<Entry>& files, FindDupsResult& r) {
  // Groups entry indices by size, in ascending size order.
  std::map<int64_t, std::vector<size_t>> sets;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].dropped) continue;
    // Empty files are kept out of the comparison and listed separately; WriteReport shows them
    // only in this mode.
    if (files[i].size == 0) {
      r.emptyFiles.push_back(files[i].path);
      continue;
    }
    sets[files[i].size].push_back(i);
  }
  // Sizes held by one file are erased, so every remaining set has at least two members.
  for (auto it = sets.begin(); it != sets.end();) it = it->second.size() < 2 ? sets.erase(it) : std::next(it);

  auto canceled = [&] {
    r.end = eFindDupsEnd::kCanceled;
    r.message = "Canceled by user";
    r.groups.clear();
    return false;
  };
  auto isCanceled = [this] { return DoCanceled(); };

  // Stage 2 has no separate work here, so it is shown and followed at once by stage 3.
  DoStage(2, static_cast<int>(files.size()));
  int left = static_cast<int>(sets.size());
  DoStage(3);
  for (const auto& [size, members] : sets) {
    if (prog_)
      prog_->Display(StrFormat("%s (%d Sets to-process)", CFormatNumeric::SmartSize(size / 1024.0).c_str(), left));
    // After the decrement, sets.size() - left is the number of sets handled, which the progress
    // call uses: with 5 sets, the first reports 1 of 5.
    --left;
    std::vector<std::vector<size_t>> classes;
    for (size_t index : members) {
      bool placed = false, unreadable = false;
      for (auto& cls : classes) {
        // Each file is compared only with the first member of each class, so a file costs at most
        // one comparison per class.
        int same = CompareFiles(files[index].path, files[cls.front()].path, isCanceled);
        if (DoCanceled()) return canceled();
        // -1 means this file could not be read; it is listed as locked and compared no further.
        if (same == -1) {
          unreadable = true;
          break;
        }
        if (same == -2) continue;  // the class's first file is read first below
        // The file joins the first class that matches; since byte equality is transitive, matching
        // the first member means matching all.
        if (same == 1) {
          cls.push_back(index);
          placed = true;
          break;
        }
      }
      if (unreadable) {
        r.locked.push_back(files[index].path);
        continue;
      }
      if (!placed) {
        // A first member must itself be readable.
        std::ifstream probe(files[index].path, std::ios::binary);
        // Reading one byte checks that the file can be read before it starts a new class; sizes
        // here are above zero, so there is a byte to read.
        if (!probe || (probe.get(), probe.bad())) {
          r.locked.push_back(files[index].path);
          continue;
        }
        classes.push_back({index});
      }
    }
    for (const auto& cls : classes) {
      // Classes of one file are dropped; groups made here get no checksum filled in.
      if (cls.size() < 2) continue;
      FindDupsGroup g;
      g.size = size;
      for (size_t i : cls) g.paths.push_back(files[i].path);
      r.groups.push_back(std::move(g));
    }
    if (!DoProgress(static_cast<int64_t>(sets.size()) - left, static_cast<int64_t>(sets.size()))) return canceled();
  }

  DoStage(4);
  // By wasted space in KB (at most 2e9), largest first.
  auto wastedKB = [](const FindDupsGroup& g) { return std::min<int64_t>(g.Wasted() / 1024, 2000000000); };
  // Ties of wasted KB put the larger file size first, and the stable sort keeps set order for full
  // ties.
  std::stable_sort(r.groups.begin(), r.groups.end(), [&](const FindDupsGroup& a, const FindDupsGroup& b) {
    if (wastedKB(a) != wastedKB(b)) return wastedKB(a) > wastedKB(b);
    return a.size > b.size;
  });
  r.end = eFindDupsEnd::kGroups;
  return true;
}

// Rebuilds the report around the hidden-file list left by BuildList: the hidden count, that list,
// the System and Program blocks with their counts even when empty, then the locked, hard-link and
// (for byte comparison only) empty-file blocks when they have entries.
void CFindDups::WriteReport(FindDupsResult& r, bool compareBytes) {
  std::string text = StrFormat("Ignored Files (SYSTEM or HIDDEN) Count=%d\r\n\r\n", r.hiddenIgnored);
  text += r.report;  // the hidden files listed by stage 1
  auto block = [&](const char* kind, const std::vector<std::string>& folders) {
    text += std::string(62, '*') + "\r\n";
    text += StrFormat("Ignored %s Folders\r\n", kind);
    for (const std::string& f : folders) text += "  " + f + "\r\n";
    text += StrFormat("Ignored %s Folders Count=%d\r\n\r\n", kind, static_cast<int>(folders.size()));
  };
  block("System", r.systemFoldersIgnored);
  block("Program", r.programFoldersIgnored);
  if (!r.locked.empty()) {
    text += "Locked files (Could not open)\r\n";
    for (const std::string& p : r.locked) text += "  " + p + "\r\n";
    text += StrFormat("Locked Files Count=%d\r\n\r\n", static_cast<int>(r.locked.size()));
  }
  if (!r.hardLinks.empty()) {
    text += "Hard Links (one file under several names, not duplicates)\r\n";
    for (const std::string& p : r.hardLinks) text += "  " + p + "\r\n";
    text += StrFormat("Hard Links Count=%d\r\n\r\n", static_cast<int>(r.hardLinks.size()));
  }
  if (compareBytes && !r.emptyFiles.empty()) {
    text += "Empty Ignored Files\r\n";
    for (const std::string& p : r.emptyFiles) text += "  " + p + "\r\n";
    text += StrFormat("Empty Files Count=%d\r\n\r\n", static_cast<int>(r.emptyFiles.size()));
  }
  // The result replaces r.report; each line ends in "\r\n", which WriteStatus strips back to plain
  // newlines.
  r.report = text;
}
