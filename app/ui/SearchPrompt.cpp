// The prompt's loop, its commands and what it prints.
#include "ui/SearchPrompt.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <ostream>

#include "platform/Messages.h"
#include "platform/Processes.h"
#include "ui/SearchPromptInput.h"
#include "ui/SearchScreenOptions.h"
#include "util/FileHelper.h"
#include "util/Format.h"

namespace {

std::string Trimmed(const std::string& text) {
  // A text of only spaces, tabs, CR or LF yields an empty string.
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

const char kHelp[] =
    "Type words to search for them (\"phrase in quotes\", word^3 weighs more, budg* any ending,\n"
    ":pdf one file type). Commands:\n"
    "  /name [PATTERN]   file-name pattern such as report*.doc (none: clear)\n"
    "  /folder [FOLDER]  search below this folder only (none: everywhere)\n"
    "  /domain [GROUP]   file-type group by number or name (none: all types); /domains lists them\n"
    "  /ext [.EXT]       show only the rows of one extension (none: all); /exts counts them\n"
    "  /max [N]          rows at most, 1 to 40000 (none: the setting)\n"
    "  /open N           open result N with the desktop's application\n"
    "  /more, /list      the next page of the list, the list from its start\n"
    "  /update           check for an update of Lookwise now\n"
    "  /help, /quit      this text, leave\n"
    "An empty line searches by the name, folder and group alone; the up arrow recalls earlier lines.\n"
    "The index covers the folders that \"Lookwise56 /Paths\" lists (/Paths add FOLDER, /Paths remove\n"
    "FOLDER, /Paths defaults change them); \"Lookwise56 /Reindex\" brings it in line with the disk.\n";

}  // namespace

PromptCommand ParsePromptLine(const std::string& line) {
  PromptCommand cmd;
  const std::string text = Trimmed(line);
  // A blank line is kNothing with an empty arg.
  if (text.empty()) return cmd;
  // Only a leading '/' marks a command, so any other line, ":pdf" included, is search text.
  if (text[0] != '/') {
    cmd.kind = PromptCommand::kSearch;
    cmd.arg = text;
    return cmd;
  }
  const size_t gap = text.find_first_of(" \t");
  // The name runs from after the '/' to the first space or tab: "/max 50" gives the name "max" and
  // the arg "50". A lone "/" gives an empty name, which matches nothing.
  const std::string name = text.substr(1, gap == std::string::npos ? std::string::npos : gap - 1);
  cmd.arg = gap == std::string::npos ? std::string() : Trimmed(text.substr(gap));
  static const struct {
    const char* name;
    PromptCommand::Kind kind;
  } kCommands[] = {
      {"name", PromptCommand::kName},   {"folder", PromptCommand::kFolder}, {"domain", PromptCommand::kDomain},
      {"domains", PromptCommand::kDomains}, {"ext", PromptCommand::kExt}, {"exts", PromptCommand::kExts},
      {"max", PromptCommand::kMax},     {"open", PromptCommand::kOpen},     {"more", PromptCommand::kMore},
      {"list", PromptCommand::kList},   {"help", PromptCommand::kHelp},     {"?", PromptCommand::kHelp},
      {"update", PromptCommand::kUpdate},
      {"quit", PromptCommand::kQuit},   {"exit", PromptCommand::kQuit},     {"q", PromptCommand::kQuit},
  };
  cmd.kind = PromptCommand::kUnknown;
  // The match is exact but ignores case: "/QUIT" is kQuit, while "/dom" matches neither "domain"
  // nor "domains".
  for (const auto& c : kCommands)
    if (strcasecmp(name.c_str(), c.name) == 0) cmd.kind = c.kind;
  // An unknown command keeps the whole trimmed line, so the error can show what was typed.
  if (cmd.kind == PromptCommand::kUnknown) cmd.arg = text;
  return cmd;
}

util::Status OpenWithDesktop(const std::string& path) {
  // An existence check comes first, so a result removed since the search reports NotFound instead
  // of starting xdg-open. Paths in messages pass through DisplayText.
  if (!CFileHelper::DoesFileExist(path) && !CFileHelper::DoesFolderExist(path))
    return util::Status::NotFound("no longer exists: " + DisplayText(path));
  if (!platform::StartProcess("xdg-open", {path}))
    return util::Status::IoError("cannot start xdg-open to open " + DisplayText(path));
  return util::Status::OK();
}

CSearchPrompt::CSearchPrompt(CSearchScreen& screen, std::ostream& out) : screen_(screen), out_(out) {}

int CSearchPrompt::Run(CPromptInput& input, CPromptHistory& history, platform::MessageLoop* messages) {
  for (;;) {
    platform::Message msg;
    // All pending messages are handled with a zero timeout before each wait for input. With no
    // message loop this step is skipped.
    while (messages && messages->GetMessage(&msg, std::chrono::milliseconds(0))) {
      switch (screen_.HandleMessage(msg)) {
        case eScreenRequest::kExit:
          // Finish comes before Notice so that the notice starts on a line of its own below any
          // half-typed input.
          input.Finish();
          input.Notice("Another Lookwise process asked the search window to close.\n");
          return 0;
        case eScreenRequest::kComeForward:
          input.Notice("Lookwise was started again: this prompt is the running search window.\n");
          break;
        default:
          break;
      }
    }
    std::string line;
    // kPollMs bounds how long a message waits unanswered while nothing is typed.
    const eInputEvent ev = input.Wait(line, kPollMs);
    if (ev == eInputEvent::kEnd) break;
    if (ev != eInputEvent::kLine) continue;
    // The trimmed line goes into the history; Add ignores empty lines, so blank lines are never
    // stored.
    history.Add(Trimmed(line));
    const bool goOn = HandleLine(line);
    // Flushing writes this line's output before the prompt is shown again.
    out_.flush();
    if (!goOn) break;
  }
  input.Finish();
  return 0;
}

bool CSearchPrompt::HandleLine(const std::string& line) {
  const PromptCommand cmd = ParsePromptLine(line);
  switch (cmd.kind) {
    case PromptCommand::kNothing:
      // Without words the search goes by name, folder and group alone.
      if (!screen_.Folder().empty() || !screen_.NamePattern().empty() || screen_.DomainId() >= 0) DoSearch("");
      break;
    case PromptCommand::kSearch:
      DoSearch(cmd.arg);
      break;
    case PromptCommand::kName:
      screen_.SetNamePattern(cmd.arg);
      ShowSettings();
      break;
    case PromptCommand::kFolder:
      screen_.SetFolder(cmd.arg);
      ShowSettings();
      break;
    case PromptCommand::kDomain:
      if (util::Status set = screen_.SetDomain(cmd.arg); set.ok())
        ShowSettings();
      else
        out_ << set.message() << "\n";
      break;
    case PromptCommand::kDomains:
      ShowDomains();
      break;
    case PromptCommand::kExt:
      screen_.SetExtFilter(cmd.arg);
      ShowSettings();
      break;
    case PromptCommand::kExts:
      // extEntries_ holds the counts from the last search run and is empty before any search.
      if (extEntries_.empty()) out_ << "No rows to count.\n";
      for (const std::string& e : extEntries_) out_ << "  " << DisplayText(e) << "\n";
      break;
    case PromptCommand::kMax: {
      int rows = 0;
      const std::string& a = cmd.arg;
      // Requiring digits only and at most 6 of them keeps std::stoi from throwing or overflowing;
      // "-5" fails the digit check. An empty argument leaves rows at 0, which goes to SetMaxRows.
      if (!a.empty() && (a.find_first_not_of("0123456789") != std::string::npos || a.size() > 6 ||
                         (rows = std::stoi(a)) < 1 || rows > kMaxSearchRows)) {
        out_ << StrFormat("/max takes a number from 1 to %d\n", kMaxSearchRows);
        break;
      }
      screen_.SetMaxRows(rows);
      ShowSettings();
      break;
    }
    case PromptCommand::kOpen: {
      const std::string& a = cmd.arg;
      const int count = screen_.List().GetItemCount();
      int n = 0;
      // Rows are numbered from 1 as the table shows them, while RowPath takes a 0-based index, so
      // "/open 3" opens RowPath(2).
      if (a.empty() || a.size() > 6 || a.find_first_not_of("0123456789") != std::string::npos ||
          (n = std::stoi(a)) < 1 || n > count) {
        out_ << (count ? StrFormat("/open takes a row number from 1 to %d\n", count)
                       : std::string("There are no results to open.\n"));
        break;
      }
      DoOpen(screen_.RowPath(n - 1));
      break;
    }
    case PromptCommand::kMore:
      // shown_ counts the rows printed so far, so /more continues where the last page ended.
      if (shown_ >= screen_.List().GetItemCount())
        out_ << "No more rows.\n";
      else
        ShowPage(shown_);
      break;
    case PromptCommand::kList:
      ShowPage(0);
      break;
    case PromptCommand::kHelp:
      ShowHelp();
      break;
    case PromptCommand::kUpdate:
      // Without SetUpdateCheck a fixed text is printed.
      out_ << (updateCheck_ ? updateCheck_() : std::string("Checking for updates is not available here.\n"));
      break;
    case PromptCommand::kQuit:
      return false;
    case PromptCommand::kUnknown:
      // Only the word before the first space is shown: "/foo bar" reports "/foo".
      out_ << "Unknown command " << DisplayText(cmd.arg.substr(0, cmd.arg.find(' '))) << " (/help lists them)\n";
      break;
  }
  return true;
}

void CSearchPrompt::DoSearch(const std::string& text) { ShowRun(screen_.Run(text)); }

void CSearchPrompt::ShowRun(const SearchRunResult& run) {
  extEntries_ = run.extEntries;
  out_ << DescriptionLines(run.description);
  // Every run resets paging so that its first page starts at row 1.
  shown_ = 0;
  if (screen_.List().GetItemCount() == 0)
    out_ << screen_.List().GetEmptyText() << "\n";
  else
    ShowPage(0);
  // The status line comes after the table or the empty text.
  out_ << DisplayText(run.statusLine) << "\n";
}

void CSearchPrompt::ShowPage(int first) {
  const std::vector<SearchOutputRow> all = screen_.Rows();
  if (all.empty()) {
    out_ << screen_.List().GetEmptyText() << "\n";
    return;
  }
  // from is clamped to the row count, and a page holds at most kPageRows rows. Example: with 95
  // rows, ShowPage(0) prints rows 1 to 40 and "... 55 more (/more)". A later ShowPage(80) prints
  // rows 81 to 95 and no more line.
  const size_t from = std::min(static_cast<size_t>(first), all.size());
  const size_t to = std::min(all.size(), from + kPageRows);
  TableOptions options;
  options.numbered = true;
  options.firstNumber = static_cast<int>(from) + 1;
  WriteTable(out_, std::vector<SearchOutputRow>(all.begin() + from, all.begin() + to), options);
  // shown_ moves to the end of this page, so /more continues there and /list starts over at 0.
  shown_ = static_cast<int>(to);
  if (to < all.size()) out_ << StrFormat("... %zu more (/more)\n", all.size() - to);
}

void CSearchPrompt::DoOpen(const std::string& path) {
  if (util::Status opened = OpenWithDesktop(path); opened.ok())
    out_ << "Opening " << DisplayText(path) << "\n";
  else
    out_ << opened.message() << "\n";
}

void CSearchPrompt::ShowDomains() {
  util::StatusOr<std::vector<DomainGroupInfo>> listed = screen_.ListDomainGroups();
  if (!listed.ok()) {
    out_ << listed.status().message() << "\n";
    return;
  }
  const std::vector<DomainGroupInfo>& groups = *listed;
  if (groups.empty()) out_ << "The index has no file-type groups.\n";
  for (const DomainGroupInfo& g : groups)
    out_ << StrFormat("  %3d  %s%s\n", g.id, DisplayText(g.name).c_str(), g.id == screen_.DomainId() ? "  (chosen)" : "");
}

void CSearchPrompt::ShowSettings() {
  // An empty setting is shown as "(any)", every other value through DisplayText.
  const auto shown = [](const std::string& v) { return v.empty() ? std::string("(any)") : DisplayText(v); };
  out_ << "Name: " << shown(screen_.NamePattern()) << "   Folder: " << shown(screen_.Folder())
       << "   Group: " << shown(screen_.DomainName()) << "   Ext: " << shown(screen_.ExtFilter())
       << "   Max rows: " << screen_.MaxRows() << "\n";
}

void CSearchPrompt::ShowHelp() {
  out_ << kHelp;
  // The help always ends with the current settings.
  ShowSettings();
}
