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
  EXPECT_TRUE(q.Add({t0 + milliseconds(7), "/d/", "/d/c.txt", "/d/b.txt", ckFileRename}));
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
  EXPECT_EQ("/d/b.txt", c.oldPath);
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

// A rename carries the changes still waiting for the old name: they are
// rewritten to the new name and the rename is applied before them, so the
// stored rows are renamed before anything looks at the entries again.
TEST(FileChangeQueue, ARenameCarriesTheChangesWaitingForTheOldName) {
  struct Case {
    const char* what;
    std::vector<CFileChange> added;  // in the order reported (ticks are filled in)
    std::vector<std::string> waiting;  // oldest first: "kind path|name|old"
  };
  auto C = [](const char* path, const char* name, const char* old, int kind) {
    return CFileChange{{}, path, name, old, kind};
  };
  const std::vector<Case> cases = {
      {"a folder tree made and renamed before it was applied",
       {C("/t/other/", "x.txt", "", ckFileEdit), C("/t/proj/", "", "", ckFileAdd),
        C("/t/proj/src/deep/", "code.txt", "", ckFileAdd), C("/t/proj/", "", "", ckFileEdit),
        C("/t/", "/t/project", "/t/proj", ckFileRename)},
       {"FileEdit /t/other/|x.txt|", "FileRename /t/|/t/project|/t/proj", "FileAdd /t/project/||",
        "FileAdd /t/project/src/deep/|code.txt|", "FileEdit /t/project/||"}},
      {"a file written, then renamed",
       {C("/d/", "a.txt", "", ckFileEdit), C("/d/", "/d/b.txt", "/d/a.txt", ckFileRename)},
       {"FileRename /d/|/d/b.txt|/d/a.txt", "FileEdit /d/|b.txt|"}},
      {"renamed twice: one rename",
       {C("/t/", "/t/b", "/t/a", ckFileRename), C("/t/", "/t/c", "/t/b", ckFileRename)},
       {"FileRename /t/|/t/c|/t/a"}},
      {"renamed and back: nothing to rename",
       {C("/t/a/", "x.txt", "", ckFileEdit), C("/t/", "/t/b", "/t/a", ckFileRename),
        C("/t/", "/t/a", "/t/b", ckFileRename)},
       {"FileEdit /t/a/|x.txt|"}},
      {"a rename inside the renamed folder",
       {C("/t/proj/", "/t/proj/b.txt", "/t/proj/a.txt", ckFileRename),
        C("/t/", "/t/project", "/t/proj", ckFileRename)},
       {"FileRename /t/|/t/project|/t/proj", "FileRename /t/project/|/t/project/b.txt|/t/project/a.txt"}},
      {"a rescan of the folder it is in: after the rename",
       {C("/t/", "", "", ckFileEdit), C("/u/", "", "", ckFolderOp), C("/t/proj/src/", "", "", ckFileAdd),
        C("/t/", "/u/project", "/t/proj", ckFileRename)},
       {"FileRename /t/|/u/project|/t/proj", "FileEdit /t/||", "FolderOp /u/||", "FileAdd /u/project/src/||"}},
      {"changes named by the new name already",
       {C("/t/project/src/", "", "", ckFileAdd), C("/t/", "/t/project", "/t/proj", ckFileRename)},
       {"FileRename /t/|/t/project|/t/proj", "FileAdd /t/project/src/||"}},
      {"the same change under both names is kept once",
       {C("/t/b/", "x.txt", "", ckFileEdit), C("/t/a/", "x.txt", "", ckFileEdit),
        C("/t/", "/t/b", "/t/a", ckFileRename)},
       {"FileRename /t/|/t/b|/t/a", "FileEdit /t/b/|x.txt|"}},
      {"nothing waiting for it: a rename queues as it comes",
       {C("/t/", "x.txt", "", ckFileEdit), C("/t/", "/t/b", "/t/a", ckFileRename)},
       {"FileEdit /t/|x.txt|", "FileRename /t/|/t/b|/t/a"}},
  };
  for (const Case& c : cases) {
    CFileChangeQueue q;
    Clock::time_point t = Clock::now();
    for (CFileChange change : c.added) {
      change.tick = t += milliseconds(1);
      q.Add(change);
    }
    std::vector<std::string> waiting;
    for (const CFileChange& w : q.Waiting())
      waiting.push_back(std::string(ChangeKindText(w.kind)) + " " + w.path + "|" + w.name + "|" + w.oldPath);
    EXPECT_EQ(c.waiting, waiting) << c.what;
    // Taken out oldest first, in the order shown, each key released.
    std::vector<std::string> taken;
    CFileChange out;
    while (q.TakeReady(t + milliseconds(1000), milliseconds(236), &out))
      taken.push_back(std::string(ChangeKindText(out.kind)) + " " + out.path + "|" + out.name + "|" + out.oldPath);
    EXPECT_EQ(c.waiting, taken) << c.what;
    EXPECT_EQ(0, q.Queued()) << c.what;
  }
  // The rewritten changes count for their new folder, so that the files of
  // one folder are still applied together.
  CFileChangeQueue q;
  const Clock::time_point t0 = Clock::now();
  q.Add({t0, "/t/proj/", "a.txt", "", ckFileAdd});
  q.Add({t0, "/t/proj/", "b.txt", "", ckFileAdd});
  q.Add({t0, "/t/", "/t/project", "/t/proj", ckFileRename});
  EXPECT_EQ(0, q.FileChangesOf("/t/proj/"));
  EXPECT_EQ(2, q.FileChangesOf("/t/project/"));
  EXPECT_FALSE(q.Add({t0, "/t/project/", "a.txt", "", ckFileAdd}));  // waits already
  for (int i = 2; i < CFileChangeQueue::kFolderWalkAt; ++i)
    q.Add({t0, "/t/project/", "f" + std::to_string(i), "", ckFileAdd});
  EXPECT_EQ(CFileChangeQueue::kFolderWalkAt, q.WalkedChangesOf("/t/project/"));
}

// A burst of file changes in one folder becomes one walk of the folder,
// which takes in what follows and waits until the folder rests; it holds up
// no other change meanwhile, and a folder that never rests is still walked.
TEST(FileChangeQueue, ABurstInOneFolderBecomesOneWalkOnceTheFolderRests) {
  const milliseconds age = CDlgIdxMonitor::MinimumAge(mpMax);
  const milliseconds quiet = CFileChangeQueue::kFolderWalkQuiet;
  CFileChangeQueue q;
  const Clock::time_point t0 = Clock::now();
  q.Add({t0, "/other/", "early.txt", "", ckFileEdit});
  Clock::time_point t = t0;
  for (int i = 0; i < 1000; ++i) {  // 1000 files, one each millisecond
    t = t0 + milliseconds(1 + i);
    q.Add({t, "/burst/", "b" + std::to_string(i) + ".txt", "", ckFileAdd});
    q.Add({t, "/burst/", "b" + std::to_string(i) + ".txt", "", ckFileEdit});
  }
  q.Add({t, "/other/", "late.txt", "", ckFileEdit});
  EXPECT_EQ(2000, q.WalkedChangesOf("/burst/"));
  EXPECT_EQ(0, q.FileChangesOf("/burst/"));
  EXPECT_EQ(2002, q.Queued());
  ASSERT_EQ(3, static_cast<int>(q.Waiting().size()));
  EXPECT_EQ(2000, q.Waiting()[1].files);
  EXPECT_EQ(q.Distinct(), q.Queued());  // nothing counts as indexed yet

  CFileChange c;
  ASSERT_TRUE(q.TakeReady(t + age, age, &c));
  EXPECT_EQ("early.txt", c.name);
  // The folder was busy until `t`: its walk waits, the later change passes.
  ASSERT_TRUE(q.TakeReady(t + age, age, &c));
  EXPECT_EQ("late.txt", c.name);
  EXPECT_FALSE(q.TakeReady(t + quiet - milliseconds(1), age, &c));
  ASSERT_TRUE(q.TakeReady(t + quiet, age, &c));
  EXPECT_EQ("/burst/", c.path);
  EXPECT_EQ("", c.name);
  EXPECT_EQ(2000, c.files);
  EXPECT_EQ(0, q.Queued());
  // Once walked, the folder's changes wait one by one again.
  q.Add({t + quiet, "/burst/", "after.txt", "", ckFileAdd});
  EXPECT_EQ(1, q.FileChangesOf("/burst/"));
  ASSERT_TRUE(q.TakeReady(t + quiet + age, age, &c));
  EXPECT_EQ(0, c.files);
  EXPECT_EQ("after.txt", c.name);

  // A folder that never rests is walked after the longest wait.
  CFileChangeQueue busy;
  int i = 0;
  for (t = t0; t - t0 < CFileChangeQueue::kFolderWalkMaxWait; t += milliseconds(10), ++i)
    busy.Add({t, "/busy/", "n" + std::to_string(i), "", ckFileAdd});
  ASSERT_TRUE(busy.TakeReady(t, age, &c));
  EXPECT_EQ(i, c.files);
}

// A folder renamed while its walk waits: the walk follows it, after the
// rename.
TEST(FileChangeQueue, AWaitingWalkFollowsItsFolderRenamed) {
  CFileChangeQueue q;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < CFileChangeQueue::kFolderWalkAt; ++i)
    q.Add({t0, "/t/proj/", "f" + std::to_string(i), "", ckFileAdd});
  q.Add({t0, "/t/", "/t/project", "/t/proj", ckFileRename});
  q.Add({t0, "/t/project/", "g.txt", "", ckFileAdd});  // taken in by the walk under its new name
  EXPECT_EQ(0, q.WalkedChangesOf("/t/proj/"));
  EXPECT_EQ(CFileChangeQueue::kFolderWalkAt + 1, q.WalkedChangesOf("/t/project/"));
  const Clock::time_point later = t0 + CFileChangeQueue::kFolderWalkMaxWait;
  CFileChange c;
  ASSERT_TRUE(q.TakeReady(later, milliseconds(236), &c));
  EXPECT_EQ(ckFileRename, c.kind);
  ASSERT_TRUE(q.TakeReady(later, milliseconds(236), &c));
  EXPECT_EQ("/t/project/", c.path);
  EXPECT_EQ(CFileChangeQueue::kFolderWalkAt + 1, c.files);
  EXPECT_FALSE(q.TakeReady(later, milliseconds(236), &c));
}

TEST(MonitorPriority, NamesOnTheCommandLine) {
  EXPECT_EQ(mpMax, ParseMonitorPriority("max"));
  EXPECT_EQ(mpMedium, ParseMonitorPriority("Medium"));
  EXPECT_EQ(mpLow, ParseMonitorPriority("LOW"));
  EXPECT_EQ(mpMin, ParseMonitorPriority("min"));
  EXPECT_EQ(-1, ParseMonitorPriority("fastest"));
}

}  // namespace
