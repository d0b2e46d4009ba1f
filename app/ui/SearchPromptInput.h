// Lines typed at the search prompt. On a terminal they are edited with
// libedit (cursor keys, history with the arrow keys); otherwise lines are
// read from standard input as they come. Either way the reader never blocks
// for long: it waits for input a little at a time, so that the prompt can
// answer the messages of other processes between keystrokes.
#pragma once

#include <memory>
#include <string>

// The lines entered at the prompt, kept between runs in a file of the
// program folder.
class CPromptHistory {
 public:
  static constexpr int kMaxLines = 500;

  // `file` empty: kept for this run only.
  explicit CPromptHistory(std::string file);
  ~CPromptHistory();
  CPromptHistory(const CPromptHistory&) = delete;
  CPromptHistory& operator=(const CPromptHistory&) = delete;

  // Adds a line (a repeat of the last one is kept once) and saves the file.
  void Add(const std::string& line);
  // libedit's History, for the line editor.
  void* Handle() const { return history_; }

 private:
  std::string file_;
  void* history_ = nullptr;
};

enum class eInputEvent {
  kLine,     // a whole line was entered
  kTimeout,  // nothing yet
  kEnd,      // end of input (Ctrl-D, or the pipe was closed)
};

class CPromptInput {
 public:
  // Edits lines with libedit when `terminal`, else reads them plainly (a
  // prompt is shown only when standard input is a terminal).
  static std::unique_ptr<CPromptInput> Create(const std::string& prompt, CPromptHistory& history, bool terminal);
  virtual ~CPromptInput() = default;

  // Waits at most `timeoutMs` for a whole line (without its line break).
  // After a line the terminal is back in its normal mode, so the command
  // can print; the next Wait shows the prompt again.
  virtual eInputEvent Wait(std::string& line, int timeoutMs) = 0;
  // Prints `text` (whole lines) while a line may be half typed, and shows
  // the prompt and the half-typed line again below it.
  virtual void Notice(const std::string& text) = 0;
  // Puts the terminal back in its normal mode, below the prompt's line
  // (before the program ends).
  virtual void Finish() = 0;
};
