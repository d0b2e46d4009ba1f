// "RegSqlCe": the installer's check that the embedded database engine
// works. There is no provider to register here (the engine is part of the
// program); what can fail is opening the database file and compacting it,
// and each failure is told in the installer's own words.
#include "database/DbConnection.h"
#include "database/InstallRole.h"
#include "database/InstallUpkeep.h"
#include "db/AdoDb.h"
#include "db/ConnString.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "util/ProgramNames.h"

namespace {

constexpr const char* kHeading = "Error Registering SqlCe";

void ReportFailure(const AppServices& app, const std::string& text) {
  if (app.log) app.log->AlwaysLog(text);
  platform::ShowMessageBox(kAppName, kHeading, text, platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

bool RunRegSqlCe(AppServices& app, CInstallSteps& steps) {
  MAdoDb& db = *app.db;
  const bool embedded = MAdoDb::IsSqlCe(steps.connString) || connstr::IsEmbeddedProvider(steps.connString);
  if (!steps.openDatabase) return false;

  if (!steps.openDatabase(!embedded)) {
    // A server database has shown its connection error already.
    if (!embedded) return false;
    if (app.log)
      app.log->AlwaysLog("RegSqlCe: the embedded engine is part of the program; nothing to register");
    if (!steps.openDatabase(false)) {
      std::string text = "SqlCe registration may have failed.\r\n";
      std::string first, second;
      if (CDbConnection::CheckRuntime(&first, &second)) {
        text += " To Resolve\r\n>Make sure this user may read and write the database file and its folder (" +
                app.DbPath() + "), then re-run this installer.\r\n";
      } else {
        text += first + second;
      }
      text += "\r\nError:\r\n" + db.LastStatus().message() + "\r\n";
      ReportFailure(app, text);
      return false;
    }
  }
  if (!db.Dialect().EmbeddedFile()) return true;

  if (util::Status trial = InstallTestCompaction(app); !trial.ok()) {
    ReportFailure(app, "SqlCe registration_2 has failed.\r\n\r\nError:\r\n" + trial.message() + "\r\n");
    return false;
  }
  if (app.log) app.log->AlwaysLog("RegSqlCe: the database opens and can be compacted");
  return true;
}
