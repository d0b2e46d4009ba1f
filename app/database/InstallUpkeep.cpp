// The compaction's services as the install and patch steps use them.
#include "database/InstallUpkeep.h"

#include "database/CompactDb.h"
#include "database/InstallSchema.h"
#include "services/AppSettings.h"

namespace {

CDbCompact Compaction(const CInstallContext& ctx) {
  CCompactApp app;
  app.db = ctx.db;
  app.log = ctx.log;
  app.dbPath = ctx.dbPath;
  app.autoIndex = ctx.settings && ctx.settings->autoIndex;
  return CDbCompact(app);
}

}  // namespace

void InstallCompact(const CInstallContext& ctx, CDlgProgress* progress) {
  Compaction(ctx).Compact(progress, false, true);
}

void InstallUpdateStatistics(const CInstallContext& ctx, CDlgProgress* progress) {
  Compaction(ctx).UpdateStatistics(progress, true, false);
}

void InstallRefreshCounts(const CInstallContext& ctx, CDlgProgress* progress) {
  Compaction(ctx).RefreshStatisticsTexts(progress);
}

bool InstallTestCompaction(const CInstallContext& ctx, std::string* error) {
  CDbCompact compaction = Compaction(ctx);
  bool reopened = false;
  const bool ok = compaction.CompactFileReopen(nullptr, true, false, &reopened);
  if (!ok && error) *error = compaction.LastError();
  if (!reopened && error) *error += (error->empty() ? "" : "\r\n") + std::string("The database could not be opened again.");
  return ok && reopened;
}
