// What the library tells the user and the few things it asks: an error, a
// yes/no question, text put on the clipboard. The library never shows a box
// or touches the clipboard itself; it calls the reporter that start-up
// installed: the terminal one (boxes through MessageBox.h, so a window's
// installed box shower and the tests' recorders still see them; the
// clipboard through a clipboard program), or a window's own.
#pragma once

#include <string>

namespace platform {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // An error box with an OK button.
  virtual void ShowError(const std::string& caption, const std::string& heading, const std::string& text) = 0;
  // A question; `flags` are the MB_* buttons and icons of MessageBox.h, the
  // answer one of its ID* values.
  virtual int Ask(const std::string& caption, const std::string& heading, const std::string& text,
                  unsigned flags) = 0;
  // Puts text on the desktop clipboard; false when there is none.
  virtual bool CopyToClipboard(const std::string& text) = 0;
};

// Boxes on the terminal (ShowMessageBox); the clipboard through the first
// clipboard program found on PATH (wl-copy, xclip, xsel).
class TerminalReporter : public Reporter {
 public:
  void ShowError(const std::string& caption, const std::string& heading, const std::string& text) override;
  int Ask(const std::string& caption, const std::string& heading, const std::string& text, unsigned flags) override;
  bool CopyToClipboard(const std::string& text) override;
};

// The reporter in use: the installed one, else a terminal one.
Reporter& CurrentReporter();
// Installs `reporter` (not owned; null goes back to the terminal one).
// Start-up installs one for the process before any role runs.
void SetReporter(Reporter* reporter);

}  // namespace platform
