// The upkeep that the install and patch steps ask of the compaction: the
// compaction before the post-install step, the optimiser statistics, the
// statistics texts, and the trial compaction of the provider check.
#pragma once

#include "util/Status.h"
#include <string>

class CDlgProgress;
struct AppServices;

// Compacts the database without its cleaning phase and without a result
// message.
void InstallCompact(const AppServices& ctx, CDlgProgress* progress);
// Refreshes the optimiser statistics of every table.
void InstallUpdateStatistics(const AppServices& ctx, CDlgProgress* progress);
// Recomputes the statistics texts (SysSetting 1000-1007).
void InstallRefreshCounts(const AppServices& ctx, CDlgProgress* progress);
// The trial compaction of the embedded database file; a failure says why
// it cannot be compacted.
[[nodiscard]] util::Status InstallTestCompaction(const AppServices& ctx);
