// The duplicate finder's results tree, its terminal output and the prompt.
#include "tools/DlgToolFindDups.h"

#include <strings.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Trash.h"
#include "progress/DlgProgress.h"
#include "util/FormatNumeric.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

// Column indices in the order the constructor adds the columns; FillTree and WriteTable address
// cells by these, so the two orders must stay in step.
enum { kColFile, kColSize, kColCount, kColWasted, kColChecksum };
const char kMultipleNames[] = "---Multiple Names---";

std::string NameOf(const std::string& path) { return CFindDups::NameOf(path); }

// True when any copy's name differs from the first copy's name, compared without regard to case,
// so "Photo.JPG" and "photo.jpg" count as one name; the group must hold at least one path, as
// front() is read unguarded.
bool HasMultipleNames(const FindDupsGroup& g) {
  const std::string first = NameOf(g.paths.front());
  for (size_t i = 1; i < g.paths.size(); ++i)
    if (strcasecmp(NameOf(g.paths[i]).c_str(), first.c_str()) != 0) return true;
  return false;
}

// A text cut in the middle with "..." to at most `width` bytes.
std::string Fit(const std::string& text, size_t width) {
  // Texts that fit come back unchanged, which is what happens in every column but File, whose
  // cells are the only ones passed a width smaller than their own length.
  if (text.size() <= width) return text;
  // Three bytes go to the ellipsis and the rest is split with the odd byte on the left: an 80-byte
  // name at width 72 keeps 69, the first 35 and the last 34 bytes, giving 35 + 3 + 34 = 72.
  size_t keep = width - 3;
  return text.substr(0, keep - keep / 2) + "..." + text.substr(text.size() - keep / 2);
}

// Drops leading spaces only; an empty or all-space text gives an empty string. The table pads
// right-aligned cells itself, so leading spaces in a cell's text would otherwise widen its column.
std::string Trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : text.substr(a);
}

}  // namespace

const std::vector<std::string>& FindDupsValueOptionNames() {
  static const std::vector<std::string> kNames = {"format"};
  return kNames;
}

util::StatusOr<FindDupsArgs> ParseFindDupsArgs(const std::vector<std::string>& pieces, const std::string& formatValue,
                                               bool formatGiven) {
  // Switch names are matched without regard to case, so "--Skip-System" also works; a piece with a
  // single dash or none is taken as the folder.
  FindDupsArgs out;
  bool haveFolder = false;
  for (const std::string& piece : pieces) {
    if (piece.compare(0, 2, "--") == 0) {
      const std::string name = piece.substr(2);
      if (strcasecmp(name.c_str(), "skip-system") == 0) {
        out.options.skipSystem = true;
      } else if (strcasecmp(name.c_str(), "skip-programs") == 0) {
        out.options.skipPrograms = true;
      } else if (strcasecmp(name.c_str(), "compare-bytes") == 0) {
        out.options.compareBytes = true;
      } else if (strcasecmp(name.c_str(), "format") == 0) {
        // A bare --format among the pieces means its value was not split off with it, so it is
        // refused here; the value arrives in formatValue instead.
        return util::Status::InvalidArgument("--format needs a value");
      } else {
        return util::Status::InvalidArgument("unknown option: " + piece);
      }
      continue;
    }
    // Only one folder is allowed; a second positional piece is an error, while no folder at all
    // leaves options.folder empty for the caller to fill.
    if (haveFolder) {
      return util::Status::InvalidArgument("unexpected argument: " + piece);
    }
    out.options.folder = piece;
    haveFolder = true;
  }
  // The format is checked only after every piece has passed, so an unknown option is reported
  // before a bad format value.
  if (formatGiven) {
    if (!ParseOutputFormat(formatValue, out.format)) {
      return util::Status::InvalidArgument("--format takes table, tsv or json, not \"" + formatValue + "\"");
    }
    out.formatGiven = true;
  }
  return out;
}

CDlgToolFindDups::CDlgToolFindDups() {
  tree_.AddCol("File", LVCFMT_LEFT, 300);
  tree_.AddCol("Size", LVCFMT_RIGHT, 80);
  tree_.AddCol("Count", LVCFMT_RIGHT, 50);
  tree_.AddCol("Wasted Space", LVCFMT_RIGHT, 90);
  tree_.AddCol("MD4 Checksum", LVCFMT_LEFT, 240);
}

// result_ keeps the finder's result for the life of this object, and the returned reference points
// into it.
const FindDupsResult& CDlgToolFindDups::Run(const FindDupsOptions& options, CFindDups& finder) {
  tree_.DeleteAllItems();
  copies_.clear();
  result_ = finder.Run(options);
  FillTree(result_);
  return result_;
}

void CDlgToolFindDups::FillTree(const FindDupsResult& result) {
  tree_.DeleteAllItems();
  copies_.clear();
  // Run passes result_ itself, and the address check skips copying it onto itself; an outside
  // result is copied in, so the writers below always read result_.
  if (&result != &result_) result_ = result;
  if (result_.groups.empty()) {
    // With no groups the tree holds a single row carrying the result's message, and copies_ stays
    // empty, which makes Prompt return at once.
    tree_.InsertItem(result_.message);
  } else {
    for (size_t gi = 0; gi < result_.groups.size(); ++gi) {
      const FindDupsGroup& g = result_.groups[gi];
      std::string name = NameOf(g.paths.front());
      // The marker is set off by 24 spaces inside the File cell; WriteTable keeps File cells
      // untrimmed and Fit keeps a cut name's last bytes, so the marker shows in the table.
      if (HasMultipleNames(g)) name += std::string(24, ' ') + kMultipleNames;
      HTREEITEM row = tree_.InsertItem(name, CTreeListCtrl::TVI_ROOT, CTreeListCtrl::TVI_LAST);
      // Sizes are handed to SmartSize in KB, as everywhere in the tool: a 3072-byte group passes
      // 3.0.
      tree_.SetItemText(row, CFormatNumeric::SmartSize(static_cast<double>(g.size) / 1024.0), kColSize);
      tree_.SetItemText(row, StrFormat("%d", static_cast<int>(g.paths.size())), kColCount);
      tree_.SetItemText(row, CFormatNumeric::SmartSize(static_cast<double>(g.Wasted()) / 1024.0), kColWasted);
      tree_.SetItemText(row, g.checksum, kColChecksum);
      for (const std::string& path : g.paths) {
        tree_.InsertItem_Expand(path, row, CTreeListCtrl::TVI_LAST);
        // copies_ grows in the same order as the child rows, so entry N-1 is the copy WriteTable
        // numbers [N]; Prompt and TrashCopies rely on that match.
        copies_.push_back({gi, path});
      }
    }
  }
  tree_.SelectItem(tree_.GetRootItem());
  tree_.Expand(CTreeListCtrl::TVI_ROOT, TVE_EXPAND);
}

// Column widths come from the titles and the group rows only; child rows are printed as indented
// paths outside the columns, so long paths never widen the table.
void CDlgToolFindDups::WriteTable(std::ostream& out, bool numbered) const {
  constexpr size_t kMaxName = 72;
  std::vector<HTREEITEM> rows = tree_.VisibleItems();
  const int cols = tree_.GetColumnCount();
  std::vector<size_t> width(cols, 0);
  for (int c = 0; c < cols; ++c) width[c] = tree_.GetColumn(c).title.size();
  for (HTREEITEM row : rows) {
    if (row->Depth() != 0) continue;
    for (int c = 0; c < cols; ++c) {
      std::string text = DisplayText(c == kColFile ? row->GetText(c) : Trimmed(row->GetText(c)));
      // The File column is capped at kMaxName and the others take their full text, so only File
      // cells are ever shortened by Fit.
      width[c] = std::max(width[c], std::min(text.size(), c == kColFile ? kMaxName : text.size()));
    }
  }
  auto cell = [&](int c, const std::string& text) {
    std::string t = Fit(text, c == kColFile ? kMaxName : text.size());
    // Right-aligned cells are padded in front; the other columns get trailing padding, which the
    // line trimming removes from the last column.
    if (tree_.GetColumn(c).format == LVCFMT_RIGHT) return std::string(width[c] - t.size(), ' ') + t;
    return t + std::string(width[c] - std::min(width[c], t.size()), ' ');
  };
  std::string line;
  for (int c = 0; c < cols; ++c) line += (c ? "  " : "") + cell(c, tree_.GetColumn(c).title);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // The underline is as long as the trimmed header line.
  out << line << "\n" << std::string(line.size(), '-') << "\n";
  size_t copy = 0;
  for (HTREEITEM row : rows) {
    if (row->Depth() == 0) {
      line.clear();
      for (int c = 0; c < cols; ++c)
        line += (c ? "  " : "") + cell(c, DisplayText(c == kColFile ? row->GetText(c) : Trimmed(row->GetText(c))));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << line << "\n";
    } else {
      std::string mark;
      // Trashed copies stay in the tree and only gain this mark, so the numbering shown by "l"
      // keeps matching copies_ after a "t" command; in numbered mode copies_[copy] is the copy
      // printed as [copy + 1].
      if (copy < copies_.size() && copies_[copy].trashed) mark = "  (moved to the trash)";
      if (numbered)
        out << StrFormat("    [%zu] ", ++copy) << DisplayText(row->GetText(0)) << mark << "\n";
      else
        out << "    " << DisplayText(row->GetText(0)) << mark << "\n";
    }
  }
}

// Built from result_ rather than the tree; the group number is 1-based, and the group's size,
// count, wasted space and checksum repeat on each of its copies' lines.
void CDlgToolFindDups::WriteTsv(std::ostream& out) const {
  for (size_t gi = 0; gi < result_.groups.size(); ++gi) {
    const FindDupsGroup& g = result_.groups[gi];
    for (const std::string& path : g.paths)
      out << gi + 1 << '\t' << g.size << '\t' << g.paths.size() << '\t' << g.Wasted() << '\t' << g.checksum << '\t'
          << TsvField(path) << '\n';
  }
}

void CDlgToolFindDups::WriteJson(std::ostream& out) const {
  // Groups are separated by ",\n " so each begins on its own indented line; with no groups the
  // output is "[]" and a newline.
  out << "[";
  for (size_t gi = 0; gi < result_.groups.size(); ++gi) {
    const FindDupsGroup& g = result_.groups[gi];
    out << (gi ? ",\n " : "\n ") << "{\"name\": " << JsonString(NameOf(g.paths.front())) << ", \"size\": " << g.size
        << ", \"count\": " << g.paths.size() << ", \"wasted\": " << g.Wasted()
        << ", \"checksum\": " << JsonString(g.checksum)
        << ", \"multipleNames\": " << (HasMultipleNames(g) ? "true" : "false") << ", \"files\": [";
    for (size_t i = 0; i < g.paths.size(); ++i) out << (i ? ", " : "") << JsonString(g.paths[i]);
    out << "]}";
  }
  out << (result_.groups.empty() ? "]\n" : "\n]\n");
}

void CDlgToolFindDups::WriteStatus(std::ostream& out) const {
  if (!result_.status.empty()) out << result_.status << "\n";
  // The summary counts groups, not copies, and shows result_.wastedBytes in the same KB-based
  // SmartSize form as the tree.
  if (!result_.groups.empty())
    out << StrFormat("%d groups of copies, %s wasted.", static_cast<int>(result_.groups.size()),
                     CFormatNumeric::SmartSize(static_cast<double>(result_.wastedBytes) / 1024.0).c_str())
        << "\n";
  // The report's counts, and its lists when there is something in them.
  std::istringstream lines(result_.report);
  std::string line;
  // The report is printed only when something was left out or could not be read; otherwise even
  // its count lines are skipped.
  bool any = result_.hiddenIgnored > 0 || !result_.systemFoldersIgnored.empty() ||
             !result_.programFoldersIgnored.empty() || !result_.locked.empty() || !result_.hardLinks.empty() ||
             !result_.emptyFiles.empty();
  if (!any) return;
  out << "\nIgnored Files & Folders:\n";
  while (std::getline(lines, line)) {
    // The report's lines end in "\r\n"; getline leaves the '\r', which is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << DisplayText(line) << "\n";
  }
}

// Indices in chosen must be valid for copies_, which Prompt checks. One confirmation covers the
// whole list, and a refusal returns false with nothing moved.
bool CDlgToolFindDups::TrashCopies(const std::vector<size_t>& chosen, std::ostream& out) {
  std::string list;
  for (size_t n : chosen) list += "  " + DisplayText(copies_[n].path) + "\n";
  int answer = platform::ShowMessageBox(kAppName, "Delete File into the Recycle Bin",
                                        StrFormat("Move %zu file(s) to the trash?\n", chosen.size()) + list,
                                        platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
  // From here the result is true whatever happens to single copies; failures are only written to
  // out.
  if (answer != platform::IDYES) return false;
  for (size_t n : chosen) {
    Copy& c = copies_[n];
    // A copy already trashed, including one named twice in the same command, is skipped without a
    // second attempt.
    if (c.trashed) continue;
    int left = 0;
    // left counts the group's untrashed copies including this one: choosing all three copies of a
    // group moves the first two, then finds left = 1 for the third and asks again.
    for (const Copy& other : copies_)
      if (other.group == c.group && !other.trashed) ++left;
    if (left <= 1) {
      int again = platform::ShowMessageBox(
          kAppName, "Delete File into the Recycle Bin",
          "This is the last copy of its group:\n  " + DisplayText(c.path) + "\nMove it to the trash as well?",
          platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
      // MB_DEFBUTTON2 makes No the default in both dialogs, so a plain Enter keeps the file.
      if (again != platform::IDYES) {
        out << "Kept " << DisplayText(c.path) << "\n";
        continue;
      }
    }
    const util::Status moved = platform::MoveToTrash(c.path);
    const std::string& error = moved.message();
    if (moved.ok()) {
      // Only a successful move marks the copy, so a copy that failed still counts as present for
      // the group's last-copy check.
      c.trashed = true;
      out << "Moved to the trash: " << DisplayText(c.path) << "\n";
    } else {
      out << "Could not move " << DisplayText(c.path) << " to the trash: " << DisplayText(error) << "\n";
    }
  }
  return true;
}

int CDlgToolFindDups::Prompt(std::istream& in, std::ostream& out) {
  // Without copies, as when no duplicates were found, no help is printed and nothing is read.
  if (copies_.empty()) return 0;
  int trashed = 0;
  const char kHelp[] =
      "o N: open the folder of copy N   e N: open copy N   t N [N...]: move copies to the trash\n"
      "l: list   r: report   q: quit\n";
  out << kHelp;
  std::string line;
  // The comma operator prints and flushes "> " before each read; the loop ends at end of input or
  // on "q".
  while (out << "> " << std::flush, std::getline(in, line)) {
    std::istringstream words(line);
    std::string verb;
    // Empty or all-space lines are ignored.
    if (!(words >> verb)) continue;
    if (verb == "q" || verb == "quit") break;
    // "l" and "r" ignore any words after the verb.
    if (verb == "l" || verb == "list") {
      WriteTable(out, true);
      continue;
    }
    if (verb == "r" || verb == "report") {
      WriteStatus(out);
      continue;
    }
    std::vector<size_t> chosen;
    bool bad = false;
    std::string n;
    while (words >> n) {
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      // The whole word must be a number from 1 to the copy count: "3x", "0" and any number past
      // the end are refused, and one bad number drops the whole line.
      if (*end || v < 1 || v > static_cast<long>(copies_.size())) {
        bad = true;
        break;
      }
      chosen.push_back(static_cast<size_t>(v - 1));
    }
    // An unknown verb, or o, e or t without any number, also shows the range and the help.
    if (bad || chosen.empty() || (verb != "o" && verb != "e" && verb != "t")) {
      out << StrFormat("Copies are numbered 1 to %zu. ", copies_.size()) << kHelp;
      continue;
    }
    if (verb == "o" || verb == "e") {
      // The desktop's file manager or the file's own application.
      for (size_t c : chosen) {
        // "o" opens the folder holding the copy and "e" the copy itself; each number is opened
        // separately through xdg-open.
        const std::string target = verb == "o" ? CFindDups::FolderOf(copies_[c].path) : copies_[c].path;
        if (!platform::StartProcess("xdg-open", {target})) out << "Could not open " << DisplayText(target) << "\n";
      }
      continue;
    }
    // TrashCopies reports only whether the user confirmed, so the copies this command moved are
    // counted as the change in trashed copies.
    const int before = static_cast<int>(std::count_if(copies_.begin(), copies_.end(), [](const Copy& c) { return c.trashed; }));
    TrashCopies(chosen, out);
    trashed += static_cast<int>(std::count_if(copies_.begin(), copies_.end(), [](const Copy& c) { return c.trashed; })) - before;
  }
  return trashed;
}

int RunFindDupsTool(const FindDupsArgs& args, std::istream& in, std::ostream& out, std::ostream& err) {
  FindDupsOptions options = args.options;
  // hardware_concurrency may return 0 when unknown, which also turns the system service off.
  options.useSystemService = std::thread::hardware_concurrency() > 1;
  if (options.folder.empty()) options.folder = platform::CurrentFolder();
  // The prompt needs a terminal both to write to and to read from.
  const bool terminal = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  // Without --format, a terminal gets the table and a pipe or file gets TSV.
  const eOutputFormat format = args.formatGiven ? args.format : (isatty(STDOUT_FILENO) ? eOutputFormat::kTable : eOutputFormat::kTsv);

  // The progress line (and Ctrl-C as its Cancel) only where someone sees
  // it: a script's run does without the window's thread.
  CDlgProgress prog;
  // The progress dialog is used only when stderr is a terminal and Init succeeds; otherwise the
  // finder runs without it.
  const bool haveWindow = isatty(STDERR_FILENO) && prog.Init({.timerMs = 1250, .estimateThreshold = 2, .ellipsisPaths = true});
  CFindDups finder(haveWindow ? &prog : nullptr);
  CDlgToolFindDups dlg;
  // r refers to dlg's stored result and stays valid while dlg lives.
  const FindDupsResult& r = dlg.Run(options, finder);

  // A bad path prints only its message on err, with nothing on out.
  if (r.end == eFindDupsEnd::kBadPath) {
    err << "FindDups: " << DisplayText(r.message) << "\n";
    return 2;
  }
  switch (format) {
    case eOutputFormat::kTable:
      dlg.WriteTable(out, true);
      out << "\n";
      dlg.WriteStatus(out);
      break;
    case eOutputFormat::kTsv:
      dlg.WriteTsv(out);
      // For TSV and JSON the message and the status go to err, so out holds only the data.
      if (r.groups.empty()) err << DisplayText(r.message) << "\n";
      dlg.WriteStatus(err);
      break;
    case eOutputFormat::kJson:
      dlg.WriteJson(out);
      if (r.groups.empty()) err << DisplayText(r.message) << "\n";
      dlg.WriteStatus(err);
      break;
  }
  // Canceled and failed runs still print what they have before returning 1, and they get no
  // prompt.
  if (r.end == eFindDupsEnd::kCanceled || r.end == eFindDupsEnd::kFailed) return 1;
  // Prompt's count of trashed copies does not affect the exit code.
  if (format == eOutputFormat::kTable && terminal && !r.groups.empty()) dlg.Prompt(in, out);
  return 0;
}
