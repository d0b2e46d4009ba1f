// The search roles: one search printed for people or scripts, or the
// prompt.
#include "ui/SearchScreenRole.h"

#include <unistd.h>

#include <ostream>

#include "db/AdoDb.h"
#include "platform/Messages.h"
#include "services/AppSettings.h"
#include "services/StartupCode.h"
#include "ui/SearchPrompt.h"
#include "ui/SearchPromptInput.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/ProgramNames.h"

namespace {

// The choices of the command line; false (exit code 2) when the group is
// unknown.
bool ApplyOptions(CSearchScreen& screen, const SearchOptions& o, std::ostream& err) {
  // The folder first: a file given as the folder names the pattern, unless
  // one is given too.
  screen.SetFolder(o.file.empty() ? o.folder : o.file);
  if (o.hasName) screen.SetNamePattern(o.name);
  if (!o.domain.empty()) {
    if (util::Status set = screen.SetDomain(o.domain); !set.ok()) {
      err << kExeName << ": " << DisplayText(set.message()) << '\n';
      return false;
    }
  }
  screen.SetExtFilter(o.ext);
  screen.SetMaxRows(o.maxRows);
  return true;
}

}  // namespace

std::string AboutText(MAdoDb& db) {
  int files = 0;
  if (!db.QueryOneInt("SELECT IndexedCountNow FROM IndexInfo", files, Report::kSilent)) files = 0;
  return StrFormat("%s %s\nIndex: %s (%s), %s files\n", kAppName, kAppVersion, db.GetDbConnected().c_str(),
                   db.GetDbmsDesc(true).c_str(), CFormatNumeric::Format_i(files).c_str());
}

int RunOneSearch(CSearchScreen& screen, const SearchOptions& options, bool outIsTerminal, std::ostream& out,
                 std::ostream& err) {
  const eOutputFormat format =
      options.formatGiven ? options.format : (outIsTerminal ? eOutputFormat::kTable : eOutputFormat::kTsv);
  const SearchRunResult run = screen.Run(options.text);
  const std::vector<SearchOutputRow> rows = screen.Rows();
  if (format == eOutputFormat::kTable) {
    out << DescriptionLines(run.description);
    if (rows.empty())
      out << screen.List().GetEmptyText() << '\n';
    else
      WriteTable(out, rows);
    out << DisplayText(run.statusLine) << '\n';
  } else {
    // The rows alone on standard output, for the script; what people read
    // goes to standard error.
    if (format == eOutputFormat::kTsv)
      WriteTsv(out, rows);
    else
      WriteJson(out, rows);
    out.flush();
    if (screen.Diagnostics()) err << DescriptionLines(run.description);
    err << DisplayText(run.statusLine) << '\n';
  }
  out.flush();
  return run.Completed() ? 0 : 1;
}

int RunSearchRole(AppServices& app, SearchRoleRequest& ctx, std::ostream& out, std::ostream& err) {
  const SearchOptions& o = ctx.options;
  SearchSettings settings = ctx.settings;
  settings.oneShot = o.OneShot();
  CSearchScreen screen(*app.db, *app.log, settings);
  if (o.OneShot()) {
    if (!ApplyOptions(screen, o, err)) return 2;
    return RunOneSearch(screen, o, isatty(STDOUT_FILENO) == 1, out, err);
  }

  // The prompt starts with the group last chosen, unless a group, a name or
  // a file was given.
  int* domainSetting = app.settings ? &app.settings->srchPgDomSel : nullptr;
  if (o.domain.empty() && !o.hasName && o.file.empty() && domainSetting && *domainSetting > 0) {
    // A group since removed is no longer chosen.
    screen.SetDomain(std::to_string(*domainSetting)).IgnoreError();
  }
  if (!ApplyOptions(screen, o, err)) return 2;

  const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  if (ctx.startupArg == kArgAbout) out << AboutText(*app.db);
  if (terminal)
    out << StrFormat("%s %s search: type words to search, /help for the commands, /quit to leave.\n", kAppName,
                     kAppVersion);
  out.flush();

  const std::string programFolder = app.DbPath();
  CPromptHistory history(programFolder.empty() ? std::string() : programFolder + kPromptHistoryFile);
  // The prompt is a window that other processes reach with their messages.
  platform::MessageLoop messages(true);
  std::unique_ptr<CPromptInput> input = CPromptInput::Create(CSearchPrompt::kPrompt, history, terminal);
  CSearchPrompt prompt(screen, out);
  if (ctx.checkForUpdate) {
    out << ctx.checkForUpdate(false);  // the weekly check, when it is due
    prompt.SetUpdateCheck([&ctx] { return ctx.checkForUpdate(true); });
  }
  if (!screen.Folder().empty() || !screen.NamePattern().empty() || screen.DomainId() >= 0 ||
      !screen.ExtFilter().empty())
    prompt.ShowSettings();
  const int rc = prompt.Run(*input, history, &messages);
  if (domainSetting) *domainSetting = screen.DomainId();
  return rc;
}
