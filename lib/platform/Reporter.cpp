// The reporter in use and the terminal reporter.
#include "platform/Reporter.h"

#include <atomic>

#include "platform/Clipboard.h"
#include "platform/MessageBox.h"

namespace platform {

namespace {

// Null until SetReporter installs a reporter. It is atomic so that a reporter installed on one
// thread is seen by CurrentReporter on another.
std::atomic<Reporter*> g_installed{nullptr};

}  // namespace

void TerminalReporter::ShowError(const std::string& caption, const std::string& heading, const std::string& text) {
  ShowMessageBox(caption, heading, text, MB_OK | MB_ICONERROR);
}

int TerminalReporter::Ask(const std::string& caption, const std::string& heading, const std::string& text,
                          unsigned flags) {
  return ShowMessageBox(caption, heading, text, flags);
}

bool TerminalReporter::CopyToClipboard(const std::string& text) { return CopyTextToClipboard(text); }

Reporter& CurrentReporter() {
  // Built on the first call and kept until the process exits. The installed pointer is read anew
  // on each call, so SetReporter(nullptr) falls back to this one.
  static TerminalReporter terminal;
  Reporter* installed = g_installed.load();
  return installed ? *installed : terminal;
}

// Only the pointer is stored, so the caller must keep the reporter alive for as long as it stays
// installed.
void SetReporter(Reporter* reporter) { g_installed.store(reporter); }

}  // namespace platform
