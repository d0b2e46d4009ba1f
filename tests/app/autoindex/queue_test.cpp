// The pending change queue: repeated reports of one change merge while it
// waits, the oldest change is applied first, and a file change waits for
// its minimum age while status entries pass at once.
#include <gtest/gtest.h>

#include "autoindex/FileChangeQueue.h"
#include "autoindex/IdxMonitor.h"

namespace {

using Clock = CFileChangeQueue::Clock;
using std::chrono::milliseconds;

TEST(FileChangeQueue, RepeatedReportsMergeAndTheOldestComesFirst) {
  CFileChangeQueue q;
  const Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(q.Add({t0, "/d/", "a.txt", "", ckFileEdit}));
  EXPECT_FALSE(q.Add({t0 + milliseconds(5), "/d/", "a.txt", "", ckFileEdit}));  // waits already
  EXPECT_TRUE(q.Add({t0 + milliseconds(6), "/d/", "a.txt", "", ckFileAdd}));    // another kind
  EXPECT_TRUE(q.Add({t0 + milliseconds(7), "/d/", "/d/b.txt", "/d/a.txt", ckFileRename}));
  EXPECT_EQ(4, q.Total());
  EXPECT_EQ(3, q.Distinct());
  EXPECT_EQ(3, q.Queued());

  CFileChange c;
  ASSERT_TRUE(q.TakeReady(t0 + milliseconds(1000), milliseconds(236), &c));
  EXPECT_EQ(ckFileEdit, c.kind);
  // Taken, the same change can be queued again.
  EXPECT_TRUE(q.Add({t0 + milliseconds(1000), "/d/", "a.txt", "", ckFileEdit}));
  ASSERT_TRUE(q.TakeReady(t0 + milliseconds(1000), milliseconds(236), &c));
  EXPECT_EQ(ckFileAdd, c.kind);
  ASSERT_TRUE(q.TakeReady(t0 + milliseconds(1000), milliseconds(236), &c));
  EXPECT_EQ(ckFileRename, c.kind);
  EXPECT_EQ("/d/a.txt", c.oldPath);
}

TEST(FileChangeQueue, FileChangesAgeByPriorityStatusEntriesDoNot) {
  for (int p = mpMax; p <= mpMin; ++p) {
    CFileChangeQueue q;
    const Clock::time_point t0 = Clock::now();
    q.Add({t0, "/d/", "a.txt", "", ckFileEdit});
    const milliseconds age = CDlgIdxMonitor::MinimumAge(p);
    CFileChange c;
    EXPECT_FALSE(q.TakeReady(t0 + age - milliseconds(1), age, &c)) << p;
    EXPECT_TRUE(q.TakeReady(t0 + age, age, &c)) << p;
  }
  EXPECT_EQ(milliseconds(572), CDlgIdxMonitor::MinimumAge(mpMin));
  CFileChangeQueue q;
  q.Add({Clock::now(), "/", "", "", ckStarted});
  CFileChange c;
  EXPECT_TRUE(q.TakeReady(Clock::now(), milliseconds(572), &c));
  // A status entry does not jump over an older file change that is not ready.
  const Clock::time_point t0 = Clock::now();
  q.Add({t0, "/d/", "a.txt", "", ckFileEdit});
  q.Add({t0, "/", "", "", ckStarted});
  EXPECT_FALSE(q.TakeReady(t0, milliseconds(236), &c));
}

TEST(MonitorPriority, NamesOnTheCommandLine) {
  EXPECT_EQ(mpMax, ParseMonitorPriority("max"));
  EXPECT_EQ(mpMedium, ParseMonitorPriority("Medium"));
  EXPECT_EQ(mpLow, ParseMonitorPriority("LOW"));
  EXPECT_EQ(mpMin, ParseMonitorPriority("min"));
  EXPECT_EQ(-1, ParseMonitorPriority("fastest"));
}

}  // namespace
