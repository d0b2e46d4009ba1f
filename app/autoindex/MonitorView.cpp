// The terminal view of the auto-index monitor (see MonitorView.h).
#include "autoindex/MonitorView.h"

#include "log/LogMgr.h"
#include "ui/SearchOutput.h"
#include "util/FormatNumeric.h"

// Returns the cursor to the line start and erases to its end, removing the counters line, which is
// printed without a newline.
void CTerminalMonitorView::ClearStatus() {
  if (out_ && statusShown_) std::fputs("\r\033[K", out_);
  statusShown_ = false;
}

// Joins the non-empty fields with two spaces and always logs the row. On a terminal it removes the
// status line, prints the row, then redraws the last counters so they stay at the bottom.
void CTerminalMonitorView::AddActivityRow(const CActivityRow& row) {
  std::string line = row.appliedTime + "  " + row.action;
  if (!row.path.empty()) line += "  " + row.path;
  if (!row.file.empty()) line += "  " + row.file;
  if (!row.result.empty()) line += "  " + row.result;
  if (log_) log_->AlwaysLog("AutoIndex: " + line);
  if (!out_) return;
  ClearStatus();
  std::fprintf(out_, "%s\n", DisplayText(line).c_str());
  // ClearStatus has just reset statusShown_, so ShowCounters redraws even when the counters are
  // unchanged.
  if (haveLast_) ShowCounters(last_);
  std::fflush(out_);
}

void CTerminalMonitorView::ShowCounters(const CMonitorCounters& c) {
  // The line is redrawn unless the counters equal the previous ones and are still on screen; the
  // first call always draws, since haveLast_ starts false.
  const bool same = haveLast_ && c.indexed == last_.indexed && c.queued == last_.queued && c.total == last_.total &&
                    c.distinct == last_.distinct;
  last_ = c;
  haveLast_ = true;
  if (!out_ || (same && statusShown_)) return;
  ClearStatus();
  std::fprintf(out_, "Indexed  %s   Queued   %s   Changes, Total      %s   Changes, Distinct  %s",
               CFormatNumeric::Format_i(c.indexed).c_str(), CFormatNumeric::Format_i(c.queued).c_str(),
               CFormatNumeric::Format_i(c.total).c_str(), CFormatNumeric::Format_i(c.distinct).c_str());
  statusShown_ = true;
  std::fflush(out_);
}

void CTerminalMonitorView::ShowPathCounts(const std::string& indexPaths, const std::string& omitFolders) {
  // Unlike activity rows, the path counts are logged only when the application log is enabled.
  if (log_ && log_->AppLogIsEnabled())
    log_->WriteAppLog("AutoIndex: index paths " + indexPaths + ", omit folders " + omitFolders);
  if (!out_) return;
  ClearStatus();
  std::fprintf(out_, "Index paths: %s   Omit folders: %s\n", DisplayText(indexPaths).c_str(),
               DisplayText(omitFolders).c_str());
  std::fflush(out_);
}
