// The duplicate finder as the user meets it: the results tree (columns
// File, Size, Count, Wasted Space, MD4 Checksum; one group row per set of
// copies with its copies as child rows), the status line and the report,
// and on the terminal a prompt to open a copy's folder or move copies to
// the trash.
//
//   Lookwise56 /FindDups [FOLDER] [--skip-system] [--skip-programs]
//              [--compare-bytes] [--format table|tsv|json]
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "controls/TreeListCtrl.h"
#include "tools/FindDups.h"
#include "ui/SearchOutput.h"
#include "util/Status.h"

struct FindDupsArgs {
  FindDupsOptions options;
  bool formatGiven = false;
  eOutputFormat format = eOutputFormat::kTable;
};

// The "--name value" options of the tool (without dashes).
const std::vector<std::string>& FindDupsValueOptionNames();
// Reads the folder, the switches and --format from the pieces of the
// command line (after the option itself); invalid argument for anything
// else.
util::StatusOr<FindDupsArgs> ParseFindDupsArgs(const std::vector<std::string>& pieces, const std::string& formatValue,
                                               bool formatGiven);

class CDlgToolFindDups {
 public:
  CDlgToolFindDups();

  // Clears the tree, runs the finder and fills the tree from its result.
  const FindDupsResult& Run(const FindDupsOptions& options, CFindDups& finder);
  const FindDupsResult& Result() const { return result_; }
  CTreeListCtrl& Tree() { return tree_; }
  // Fills the tree from a result (group rows with expanded copies, or the one
  // row of the message); the first row is selected and the root expanded.
  void FillTree(const FindDupsResult& result);

  // The tree as an indented table; copies numbered from 1 when `numbered`.
  void WriteTable(std::ostream& out, bool numbered) const;
  // One line per copy: group, size, count, wasted, checksum, path.
  void WriteTsv(std::ostream& out) const;
  // One array of groups, each with its copies; valid UTF-8.
  void WriteJson(std::ostream& out) const;
  // The status line and the report, as the terminal shows them.
  void WriteStatus(std::ostream& out) const;

  // The prompt after the table: "o N" opens copy N's folder, "e N" the copy
  // itself with the desktop's application, "t N [N...]"
  // moves copies to the trash after a confirmation (a group's last copy only
  // after a second one), "r" shows the report, "q" or the end of input
  // ends. Returns the number of copies moved to the trash.
  int Prompt(std::istream& in, std::ostream& out);

  // The copies as numbered in the table (1-based): group index and path.
  struct Copy {
    size_t group;
    std::string path;
    bool trashed = false;
  };
  const std::vector<Copy>& Copies() const { return copies_; }

 private:
  bool TrashCopies(const std::vector<size_t>& chosen, std::ostream& out);

  CTreeListCtrl tree_;
  FindDupsResult result_;
  std::vector<Copy> copies_;
};

// The role: runs the finder on the folder, prints the result in the chosen
// format and, for a table on a terminal, opens the prompt. 0 when the run
// ended (groups or none), 1 when it failed or was canceled, 2 for a bad path.
int RunFindDupsTool(const FindDupsArgs& args, std::istream& in, std::ostream& out, std::ostream& err);
