// The duplicate finder's engine: walks a folder tree and finds files with
// the same content, in four stages:
//   1. list every file with its size and count the files of each size,
//      leaving out hidden/system files and folders and program folders when
//      asked;
//   2. checksum (MD4) the first 341 bytes of every file whose size is shared
//      ("quick map", keyed by checksum and size);
//   3. checksum the whole of every file that shares its quick key ("full map");
//   4. order the groups of two or more by size x count, largest first.
// With the byte option, stages 2 to 4 compare the files of each size byte by
// byte instead, so each group is byte-identical.
//
// Hard links (and links to files) that reach one file are that one file,
// not duplicates; links to folders are not followed. Files that cannot be
// read are never grouped; they go to the report's locked list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDlgProgress;

struct FindDupsOptions {
  std::string folder;
  bool skipSystem = false;    // leave out hidden/system files and folders
  bool skipPrograms = false;  // leave out program folders
  bool compareBytes = false;  // byte comparison instead of checksums
  // Folder lists (each ending in "/", matched as a prefix); the platform's
  // lists when left empty.
  std::vector<std::string> systemFolders;
  std::vector<std::string> programFolders;
  // MD4 through the system service (the default on a machine with more than
  // one processor) or the library's routine.
  bool useSystemService = true;
};

struct FindDupsGroup {
  int64_t size = 0;
  std::vector<std::string> paths;  // in the order found
  std::string checksum;            // lower-case MD4 ("" for byte groups)
  int64_t Wasted() const { return size * static_cast<int64_t>(paths.size() - 1); }
};

enum class eFindDupsEnd {
  kGroups,        // groups were found
  kNoDuplicates,  // "Congratulations, No Duplicate Files!"
  kTooFewFiles,   // "Path Contains No Duplicates."
  kCanceled,      // "Canceled by user"
  kFailed,        // "failed."
  kBadPath,       // no path, or a path that does not exist
};

struct FindDupsResult {
  eFindDupsEnd end = eFindDupsEnd::kFailed;
  std::string message;  // the one row shown when there are no groups
  std::vector<FindDupsGroup> groups;
  std::string status;   // "MD4 Checksum Compared ... per second."
  std::string report;   // ignored and locked files, as one text
  std::string sound;    // "Click.wav" or "Clunk.wav"

  int filesListed = 0;
  int hiddenIgnored = 0;
  std::vector<std::string> systemFoldersIgnored;   // sorted ignoring case
  std::vector<std::string> programFoldersIgnored;
  std::vector<std::string> locked;                 // files that could not be read
  std::vector<std::string> hardLinks;              // "path = same file as path"
  std::vector<std::string> emptyFiles;             // byte mode: left apart
  int quickChecksums = 0;  // first-block checksums made
  int fullChecksums = 0;   // whole-file checksums made
  int64_t totalKB = 0;
  int64_t wastedBytes = 0;
  double seconds = 0;
};

class CFindDups {
 public:
  // The first block that the quick map compares.
  static constexpr int kQuickBlock = 341;
  static constexpr unsigned kQuickMapSize = 79979;
  static constexpr unsigned kFullMapSize = 7937;

  // `prog` (may be null): the progress window the stages report to.
  explicit CFindDups(CDlgProgress* prog = nullptr) : prog_(prog) {}

  // Asked between files; true cancels the run.
  void SetCancelCheck(std::function<bool()> check) { cancel_ = std::move(check); }
  // Called as each stage (1 to 4) begins; for tests that change files
  // between stages.
  void SetStageHook(std::function<void(int)> hook) { stageHook_ = std::move(hook); }

  FindDupsResult Run(const FindDupsOptions& options);

  // The progress window's title of a stage ("Lookwise 5.6 - File
  // Duplicates (2/4) Analyzing [1,234]...").
  static std::string StageTitle(int stage, int fileCount = 0);
  // This platform's system and program folders (each ending in "/").
  static std::vector<std::string> DefaultSystemFolders();
  static std::vector<std::string> DefaultProgramFolders();
  // The bucket of a size in a table of `tableSize` buckets: the Park-Miller
  // minimal standard step on its low 32 bits.
  static uint32_t SizeBucket(int64_t size, uint32_t tableSize);
  // The folder of a path with its "/" ("" without one) and its last name.
  static std::string FolderOf(const std::string& path);
  static std::string NameOf(const std::string& path);

 private:
  struct Entry;
  bool DoCanceled();
  void DoStage(int stage, int fileCount = 0);
  bool DoProgress(int64_t done, int64_t total);
  bool BuildList(const FindDupsOptions& options, std::vector<Entry>& files, FindDupsResult& r);
  bool DropHardLinks(std::vector<Entry>& files, FindDupsResult& r);
  bool ByChecksum(const FindDupsOptions& options, std::vector<Entry>& files, FindDupsResult& r);
  bool ByBytes(std::vector<Entry>& files, FindDupsResult& r);
  void WriteReport(FindDupsResult& r, bool compareBytes);

  CDlgProgress* prog_;
  std::function<bool()> cancel_;
  std::function<void(int)> stageHook_;
};
