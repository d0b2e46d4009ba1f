// The search screen without a window: it holds what the user has chosen
// (folder, file-name pattern, file-type group, extension, row limit), owns
// the search engine and its result list, and runs one search the way the
// screen does: compile the text, run the query, rank and order the rows,
// and make the status line, the extension entries and the description.
// The prompt and the one-shot search print what it leaves behind.
#pragma once

#include <string>
#include <vector>

#include "db/AdoRec.h"
#include "resultlist/ListCtrlDb2.h"
#include "search/SearchEngine.h"
#include "search/SearchQuery.h"
#include "ui/SearchOutput.h"
#include "util/Maps.h"
#include "util/Status.h"

class CLogMgr;
class MAdoDb;
namespace platform {
struct Message;
}

// The settings a search reads.
struct SearchSettings {
  int maxRows = 5000;     // "OptMaxRows", 500..40000
  bool srchCache = true;  // "SrchCache"
  bool diag = false;      // "ShowSearchDiag"
  // The process ends after one search: nothing is kept for a next one.
  bool oneShot = false;
};

// A file-type group of the index (table DomainGroup).
struct DomainGroupInfo {
  int id = 0;
  std::string name;
};

// What one search run left behind.
struct SearchRunResult {
  int status = kSearchFailed;       // kSearchCompleted or kSearchFailed
  std::string statusLine;           // "12 Files Searched 1,234 files in ..."
  std::string description;          // the description box: filters, terms, omitted words
  std::vector<std::string> extEntries;  // "--All Items--" and one per extension
  bool Completed() const { return status == kSearchCompleted; }
};

// What a message of another process asks of the screen.
enum class eScreenRequest { kNone, kExit, kComeForward, kCachesCleared };

class CSearchScreen {
 public:
  static constexpr const char* kEmptyListText = "No Items To Display";
  static constexpr int kMinListRows = 500;

  CSearchScreen(MAdoDb& db, CLogMgr& log, const SearchSettings& settings);
  CSearchScreen(const CSearchScreen&) = delete;
  CSearchScreen& operator=(const CSearchScreen&) = delete;
  // The statements the first search reads before its own (the index's
  // change mark and file count, the file types, the remembered word ids),
  // for a start-up that reads them ahead.
  static std::vector<std::string> FirstRunReads(MAdoDb& db);

  // --- What the user chose ----------------------------------------------------
  // The folder to search below; "" for all. A relative folder is taken from
  // the current one; an existing folder gets its trailing "/". A path that
  // names an existing file sets the folder and, when no pattern is set, the
  // file's name as the pattern. '*' and '?' may stand in the folder.
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // The file-name pattern; "" for none. A pattern that holds "/" (and no
  // folder is set) gives the folder before its last "/". Clears the group:
  // a group stands in for the name.
  void SetNamePattern(const std::string& pattern);
  const std::string& NamePattern() const { return name_; }
  // The file-type group by number (DgID) or name (any letter case); ""
  // clears it. Clears the name pattern. Not found for an unknown group (the
  // text lists the groups), or the failed read.
  [[nodiscard]] util::Status SetDomain(const std::string& group);
  const std::string& DomainName() const { return domainName_; }
  int DomainId() const { return domainId_; }
  // Keep only rows of this extension (and names without one), as the
  // extension box of the screen does; "" for all.
  void SetExtFilter(const std::string& ext);
  const std::string& ExtFilter() const { return ext_; }
  // The row limit of the next searches, 1..40000; 0 goes back to the
  // setting.
  void SetMaxRows(int rows) { maxRows_ = rows; }
  int MaxRows() const { return maxRows_ > 0 ? maxRows_ : settings_.maxRows; }
  // "ShowSearchDiag": the description carries the diagnostics texts.
  bool Diagnostics() const { return settings_.diag; }

  // The groups of the index, by number.
  util::StatusOr<std::vector<DomainGroupInfo>> ListDomainGroups();

  // --- Searching ----------------------------------------------------------------
  SearchRunResult Run(const std::string& text);
  // The result list of the last run, in its shown order.
  const MListCtrlDb2& List() const { return list_; }
  MListCtrlDb2& List() { return list_; }
  std::vector<SearchOutputRow> Rows() const { return RowsFromResults(engine_.Results()); }
  // Folder and name of a row of the list; "" for no such row.
  std::string RowPath(int row) const;
  // Files in the index, as the last run counted them.
  int FilesInIndex() const { return filesInIndex_; }

  // --- Messages of other processes -----------------------------------------------
  // Empties the caches of the engine and the list: rows, folders and word
  // ids are read from the index again.
  void ClearCaches();
  // Handles the registered messages of the search window.
  eScreenRequest HandleMessage(const platform::Message& msg);

  CSearchEngine& Engine() { return engine_; }

 private:
  void KeepFirstRows(int count);
  void ReloadForExtension(std::string& compileText);
  int CountFilesInIndex();
  // Before each search: when the index changed since the last one (another
  // process reindexed), the caches are emptied so that words indexed
  // meanwhile are found.
  void FollowIndexChanges();
  std::string IndexChangeMark();

  MAdoDb& db_;
  CLogMgr& log_;
  SearchSettings settings_;

  CSearchEngine engine_;
  MListCtrlDb2 list_;
  CSearchQuery query_;
  MAdoRec rs_;
  CMapIntToInt removed_;
  CMapStrToInt extCounts_{1021};
  CDoubleArray scores_;
  std::string sql_;

  std::string folder_;
  std::string name_;
  std::string domainName_;
  int domainId_ = -1;
  std::vector<unsigned> domainExts_;
  std::string ext_;
  int maxRows_ = 0;
  int filesInIndex_ = 0;
  std::string indexMark_;  // the index's change mark at the last search
  bool indexMarkRead_ = false;
};
