// The interactive search on the terminal: every line typed is a search,
// shown as a numbered list with its status line; lines that begin with "/"
// are commands that set the file-name pattern, the folder, the file-type
// group, the extension and the row limit, open a result with the desktop's
// application for it, page through the list or quit. Between lines the
// prompt answers the messages of other processes: exit, come forward, and
// empty the caches.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "ui/SearchScreen.h"
#include "util/Status.h"

class CPromptHistory;
class CPromptInput;
namespace platform {
class MessageLoop;
}

struct PromptCommand {
  enum Kind {
    kNothing,  // an empty line: a search by name, folder and group alone
    kSearch,   // the line is search text
    kName,
    kFolder,
    kDomain,
    kDomains,
    kExt,
    kExts,
    kMax,
    kOpen,
    kMore,
    kList,
    kHelp,
    kUpdate,  // check for an update now
    kQuit,
    kUnknown,
  };
  Kind kind = kNothing;
  std::string arg;  // the text after the command (trimmed), or the search text
};

// What a line asks for. Commands are "/" and a name, in any letter case,
// then their argument; any other line is search text.
PromptCommand ParsePromptLine(const std::string& line);

class CSearchPrompt {
 public:
  static constexpr const char* kPrompt = "Search> ";
  static constexpr int kPageRows = 40;
  // How long one wait for input lasts before messages are looked at.
  static constexpr int kPollMs = 50;

  CSearchPrompt(CSearchScreen& screen, std::ostream& out);

  // Reads and runs lines until "/quit", the end of input or the exit
  // message. Returns the exit code (0).
  int Run(CPromptInput& input, CPromptHistory& history, platform::MessageLoop* messages);
  // Runs one line; false when the prompt should end.
  bool HandleLine(const std::string& line);
  // Prints the text of a search run and the first page of its list.
  void ShowRun(const SearchRunResult& run);
  // The help: the commands and what is set now.
  void ShowHelp();
  // What is set now: name, folder, group, extension, row limit.
  void ShowSettings();
  // "/update": runs the update check and returns what to print.
  void SetUpdateCheck(std::function<std::string()> check) { updateCheck_ = std::move(check); }

 private:
  void DoSearch(const std::string& text);
  void ShowPage(int first);
  void DoOpen(const std::string& arg);
  void ShowDomains();

  CSearchScreen& screen_;
  std::ostream& out_;
  int shown_ = 0;  // rows of the list shown so far
  std::vector<std::string> extEntries_;
  std::function<std::string()> updateCheck_;
};

// Opens a file with the desktop's default application (xdg-open, started
// directly with the path as its one argument). Not ok when the file is gone
// or xdg-open cannot be started.
[[nodiscard]] util::Status OpenWithDesktop(const std::string& path);
