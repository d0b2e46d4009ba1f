// The compaction's services as the install and patch steps use them.
#include "database/InstallUpkeep.h"

#include "database/CompactDb.h"
#include "database/InstallSchema.h"

namespace {

// Each call builds a fresh CDbCompact from the context, so the four entry points share no
// compaction state.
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

util::Status InstallTestCompaction(const AppServices& ctx) {
  CDbCompact compaction = Compaction(ctx);
  bool reopened = false;
  const util::Status compacted = compaction.CompactFileReopen(nullptr, true, false, &reopened);
  // A reopened database returns the compaction's own status, success or failure; only a database
  // left closed becomes an IoError, even when the compaction itself succeeded.
  if (reopened) return compacted;
  std::string error = compacted.message();
  // The reopen line follows the compaction's message after a line break, or stands alone when that
  // message is empty.
  error += (error.empty() ? "" : "\r\n") + std::string("The database could not be opened again.");
  return util::Status::IoError(error);
}
