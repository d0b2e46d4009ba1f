// The compaction's services as the install and patch steps use them.
#include "database/InstallUpkeep.h"

#include "database/CompactDb.h"
#include "database/InstallSchema.h"
#include "startup/AppSettings.h"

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

util::Status InstallTestCompaction(const CInstallContext& ctx) {
  CDbCompact compaction = Compaction(ctx);
  bool reopened = false;
  const util::Status compacted = compaction.CompactFileReopen(nullptr, true, false, &reopened);
  if (reopened) return compacted;
  std::string error = compacted.message();
  error += (error.empty() ? "" : "\r\n") + std::string("The database could not be opened again.");
  return util::Status::IoError(error);
}
