// The index analysis charts (CDlgChart's logic, without its drawing): four
// bar charts read from the index, how many files of each type are indexed,
// how much space each type takes, how many distinct words each type adds to
// the text index, and how many rows each word-count partition holds. The
// three per-type charts can be limited to the file types of one group. A
// window or the terminal draws the ChartView this model fills.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/Maps.h"
#include "util/Status.h"

class MAdoDb;

enum class eChartKind { kFilesQuantity, kFilesSize, kIndexSize, kPartitionsSize, kUnknown };

// "Files Quantity", "Files Size", "Index Size", "Storage Partitions Size":
// the entries of the chart selector, in its order.
const std::vector<std::string>& ChartKindNames();
// The kind named by a selector entry, or by the short words of the command
// line ("quantity", "size", "index", "partitions"); any case.
eChartKind ChartKindFromName(const std::string& name);
// The line under the selector that says what a chart shows.
std::string ChartDescription(eChartKind kind);

struct ChartBar {
  std::string name;   // the extension or partition table ("" when unknown)
  double value = 0;
  std::string label;  // "name (1,234)"
  int colour = 2;
};

struct ChartFooter {
  std::string text;
  bool bold = false;
};

struct ChartView {
  std::string header;
  std::vector<ChartBar> bars;
  std::vector<ChartFooter> footers;
  std::string description;
  double seconds = 0;  // how long the chart took to build
};

// A file-type group of the index and its extensions.
struct ChartDomain {
  int id = -1;
  std::string name;
  std::vector<unsigned> extIds;
};

class CDlgChart {
 public:
  static constexpr const char* kSettingsKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\CDlgChart";
  static constexpr const char* kWhatValue = "What";
  static constexpr const char* kPleaseWait = "Please Wait...";

  explicit CDlgChart(MAdoDb& db) : db_(db) {}

  // Opening: loads the extension names, only those of the group's
  // extensions when a group with extensions is given (a group without any
  // opens the charts of every type). Not ok when the names cannot be read.
  [[nodiscard]] util::Status Open(const ChartDomain* domain);
  bool Filtered() const { return !inList_.empty(); }

  // Builds the chart named `what` (a selector entry) into `view`. First the
  // view is cleared to the header "Please Wait..." and handed to `repaint`,
  // so a window shows it while the queries run. Not ok for a query that
  // failed, or "CDlgChart::_Refresh() Error: Unknown [What]".
  [[nodiscard]] util::Status Refresh(const std::string& what, ChartView& view,
                                     const std::function<void(const ChartView&)>& repaint = {});

  // Finds a file-type group by number or by name (any case) and reads its
  // extension ids. Not found, naming the groups there are, for no such group.
  static util::StatusOr<ChartDomain> FindDomain(MAdoDb& db, const std::string& group);

 private:
  util::Status PerExtension(eChartKind kind, ChartView& view);
  util::Status DoPartitions(ChartView& view);

  MAdoDb& db_;
  CMapIntToStr extNames_{977};
  std::string inList_;  // the group's extension ids, "" for every type
};
