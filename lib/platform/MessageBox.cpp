// Message boxes on the terminal, and the recorder that tests put in their
// place.
#include "platform/MessageBox.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

#include "util/DisplayText.h"

namespace platform {
namespace {

std::mutex g_boxMutex;              // one box at a time, as a modal box is
MessageBoxRecorder* g_recorder = nullptr;  // the innermost live recorder
MessageBoxShower g_shower;                 // the window form, when installed

bool IsQuestion(unsigned flags) {
  unsigned buttons = flags & 0xF;
  return buttons == MB_YESNO || buttons == MB_YESNOCANCEL || buttons == MB_OKCANCEL;
}

// The default button: the first, or the second with MB_DEFBUTTON2.
int DefaultButton(unsigned flags) {
  bool second = (flags & MB_DEFBUTTON2) != 0;
  switch (flags & 0xF) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL: return second ? IDNO : IDYES;
    default: return IDOK;
  }
}

// The answer when nobody answers: the default button, but No when a Yes
// would start long work.
int DefaultAnswer(unsigned flags) {
  if ((flags & MB_LONGWORK) && ((flags & 0xF) == MB_YESNO || (flags & 0xF) == MB_YESNOCANCEL)) return IDNO;
  return DefaultButton(flags);
}

const char* IconWord(unsigned flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return "Error";
    case MB_ICONWARNING: return "Warning";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONINFORMATION: return "Information";
    default: return nullptr;
  }
}

// Reads answers from the terminal until one fits the buttons; end of input
// takes the default.
int AskOnTerminal(unsigned flags) {
  unsigned buttons = flags & 0xF;
  int fallback = DefaultButton(flags);
  const char* prompt = buttons == MB_OKCANCEL ? "[o]k / [c]ancel"
                       : buttons == MB_YESNO  ? "[y]es / [n]o"
                                              : "[y]es / [n]o / [c]ancel";
  for (;;) {
    std::fprintf(stderr, "%s (Enter: %s)? ", prompt,
                 fallback == IDYES ? "yes" : fallback == IDNO ? "no" : fallback == IDOK ? "ok" : "cancel");
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) return DefaultAnswer(flags);  // nobody left to answer
    char c = line.empty() ? '\0' : static_cast<char>(line[0] | 0x20);
    if (line.empty()) return fallback;
    if (buttons == MB_OKCANCEL) {
      if (c == 'o') return IDOK;
      if (c == 'c') return IDCANCEL;
    } else {
      if (c == 'y') return IDYES;
      if (c == 'n') return IDNO;
      if (c == 'c' && buttons == MB_YESNOCANCEL) return IDCANCEL;
    }
  }
}

}  // namespace

bool CanAsk() {
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    if (g_recorder || g_shower) return true;
  }
  return isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
}

int ShowMessageBox(const std::string& caption, const std::string& heading, const std::string& text,
                   unsigned flags) {
  MessageBoxShower shower;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    if (MessageBoxRecorder* r = g_recorder) {
      int answer = r->next_ < r->answers_.size() ? r->answers_[r->next_++] : DefaultAnswer(flags);
      r->boxes_.push_back(MessageBoxRecord{caption, heading, text, flags, answer});
      return answer;
    }
    shower = g_shower;
  }
  // The window shows one box at a time itself; holding the lock here would
  // stop a box of the window's own thread while a worker's box waits for it.
  if (shower) return shower(MessageBoxRecord{caption, heading, text, flags, 0});
  std::lock_guard<std::mutex> lock(g_boxMutex);
  // Captions and texts may quote file names and server replies: they reach
  // the terminal cleaned.
  std::string box = "\n=== " + DisplayText(caption);
  if (const char* icon = IconWord(flags)) box += std::string(" (") + icon + ")";
  box += " ===\n";
  if (!heading.empty()) box += DisplayLines(heading) + "\n";
  box += DisplayLines(text);
  if (box.back() != '\n') box += '\n';
  std::fputs(box.c_str(), stderr);
  std::fflush(stderr);
  if (!IsQuestion(flags)) return IDOK;
  if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) return AskOnTerminal(flags);
  int answer = DefaultAnswer(flags);
  std::fprintf(stderr, "(no terminal: answered %s)\n",
               answer == IDYES ? "Yes" : answer == IDNO ? "No" : answer == IDOK ? "OK" : "Cancel");
  return answer;
}

void SetMessageBoxShower(MessageBoxShower shower) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_shower = std::move(shower);
}

MessageBoxRecorder::MessageBoxRecorder(std::vector<int> answers) : answers_(std::move(answers)) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  previous_ = g_recorder;
  g_recorder = this;
}

MessageBoxRecorder::~MessageBoxRecorder() {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  // Recorders nest; the innermost one ends first.
  if (g_recorder == this) g_recorder = previous_;
}

}  // namespace platform
