// The search window's roles (Search, the start without options,
// SearchFile, DefaultOneInstance as the first instance, About) on the
// opened index.
#include <cstdio>
#include <ctime>
#include <iostream>

#include "log/UpdateLog.h"
#include "platform/Messages.h"
#include "startup/Scrying2App.h"
#include "startup/UpdateLaunch.h"
#include "ui/SearchScreenRole.h"
#include "util/DisplayText.h"
#include "util/ProgramNames.h"

int CScrying2App::SearchRole(int code) {
  SearchRoleRequest ctx;
  // Parses a copy with startupArg set to `code`, so the parser sees the role actually being run
  // while command_ keeps the role the command line was classified as.
  StartupCommand command = command_;
  command.startupArg = code;
  util::StatusOr<SearchOptions> parsed = ParseSearchOptions(args_, command);
  // Bad search options are printed to stderr with the program name and end the process with
  // kExitInvalidArgs; nothing is opened or shown.
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s: %s\n", kExeName, DisplayText(parsed.status().message()).c_str());
    return kExitInvalidArgs;
  }
  ctx.options = std::move(*parsed);
  // An index that was never built is offered its first indexing.
  if (!DoFirstStart(ctx.options.OneShot())) return kExitOk;
  ctx.settings.maxRows = settings_.optMaxRows;
  ctx.settings.srchCache = settings_.srchCache;
  ctx.settings.diag = settings_.showSearchDiag;
  ctx.startupArg = code;
  // A manual check tells the user where the updater writes its findings, and an automatic one
  // returns no text; a failed start is reported in both cases, and any other outcome gives an
  // empty string.
  ctx.checkForUpdate = [this](bool manual) {
    UpdateLaunchContext update{&settings_, registry_, &log_, ProgramFolder(), CUpdateLog::PathIn(settings_.dbPath)};
    switch (CheckForUpdate(update, manual, std::time(nullptr))) {
      case eUpdateLaunch::kStarted:
        return manual ? "Checking for an update in the background: " + std::string(kUpdaterExeName) +
                            " writes what it finds to " + update.updateLogFile + "\nTo answer its question here, run " +
                            update.programFolder + kUpdaterExeName + " on this terminal.\n"
                      : std::string();
      case eUpdateLaunch::kStartFailed:
        return std::string("Cannot start ") + kUpdaterExeName + " (see the log).\n";
      default:
        return std::string();
    }
  };
  // One-shot searches always run on the given terminal streams, even when windows were chosen;
  // only the interactive search opens the window.
  if (!ctx.options.OneShot() && UsesWindows()) return SearchWindowRole(code, ctx);
  return RunSearchRole(services_, ctx, std::cout, std::cerr);
}

int CScrying2App::SearchWindowRole(int code, SearchRoleRequest& ctx) {
  // A second start without a folder brings the first window forward.
  if (code == kArgInteractive && !IsFirstInstance() && platform::BroadcastMessage(kMsgShowSearchDlg, 0, 0))
    return kExitOk;
  WindowRoleContext window;
  window.app = services_;
  window.search = ctx;
  window.store = registry_;
  window.newIndex = newIndex_;
  window.options = {settings_.optMaxRows, settings_.srchCache,     settings_.optSimp,     settings_.srchBeepOnRes,
                    settings_.showSearchDiag, settings_.resAutoWidth, settings_.resDetails, settings_.autoIndex};
  // AutoIndex is not written back here; the window changes it through setAutoIndex, which also
  // updates the autostart entry.
  window.saveOptions = [this](const WindowOptionValues& o) {
    settings_.SetMaxRows(o.optMaxRows);
    settings_.srchCache = o.srchCache;
    settings_.optSimp = o.optSimp;
    settings_.srchBeepOnRes = o.srchBeepOnRes;
    settings_.showSearchDiag = o.showSearchDiag;
    settings_.resAutoWidth = o.resAutoWidth;
    settings_.resDetails = o.resDetails;
    return settings_.Save(*registry_);
  };
  // On a failed write the error keeps its code and the autostart entry is left as it was;
  // DoUpdateAutoStart runs only after the setting is stored.
  window.setAutoIndex = [this](bool on) {
    if (util::Status written = settings_.WriteAutoIndex(*registry_, on); !written.ok())
      return util::Status(written.code(), "the setting AutoIndex cannot be written");
    DoUpdateAutoStart();
    return util::Status::OK();
  };
  return RunSearchWindow(window);
}
