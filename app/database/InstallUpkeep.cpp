// The compaction's services as the install and patch steps use them.
#include "database/InstallUpkeep.h"

#include "database/CompactDb.h"
#include "database/InstallSchema.h"

namespace {

CDbCompact Compaction(const AppServices& ctx) { return CDbCompact(ctx); }

}  // namespace

void InstallCompact(const AppServices& ctx, CDlgProgress* progress) {
  Compaction(ctx).Compact(progress, false, true);
}

void InstallUpdateStatistics(const AppServices& ctx, CDlgProgress* progress) {
  Compaction(ctx).UpdateStatistics(progress, true, false);
}

void InstallRefreshCounts(const AppServices& ctx, CDlgProgress* progress) {
  Compaction(ctx).RefreshStatisticsTexts(progress);
}

bool InstallTestCompaction(const AppServices& ctx, std::string* error) {
  CDbCompact compaction = Compaction(ctx);
  bool reopened = false;
  const bool ok = compaction.CompactFileReopen(nullptr, true, false, &reopened);
  if (!ok && error) *error = compaction.LastError();
  if (!reopened && error) *error += (error->empty() ? "" : "\r\n") + std::string("The database could not be opened again.");
  return ok && reopened;
}
