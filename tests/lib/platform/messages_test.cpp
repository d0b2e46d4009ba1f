// Registered messages, the bus between processes and the message loop.
#include "platform/Messages.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Folders.h"

using namespace std::chrono_literals;
using platform::BroadcastMessage;
using platform::Message;
using platform::MessageLoop;
using platform::RegisterWindowMessage;
using testsupport::Child;
using testsupport::TempHome;

namespace {

const char* kProgramMessages[] = {"5.6LOOKWISE-EXIT-NOW", "5.6LOOKWISE-REINDEX", "5.6LOOKWISE-SHOW-SEARCHDLG",
                                  "5.6LOOKWISE-PATHS-CHANGE", "5.6LOOKWISE-PATHS-CLEARCACHE"};

// Registered numbers lie in 0xC000 to 0xFFFF, repeat for the same name and map back to it.
TEST(MessagesTest, RegisteredNumbersAreDistinctStableAndCaseBlind) {
  std::set<uint32_t> ids;
  for (const char* name : kProgramMessages) {
    uint32_t id = RegisterWindowMessage(name);
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(name), id);
    EXPECT_EQ(platform::RegisteredMessageName(id), name);
    ids.insert(id);
  }
  // The set is as large as the name list only if no two names share a number.
  EXPECT_EQ(ids.size(), std::size(kProgramMessages));
  EXPECT_EQ(RegisterWindowMessage("5.6lookwise-exit-now"), RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW"));
  // 0x0400 lies below the registered range, so it has no name.
  EXPECT_EQ(platform::RegisteredMessageName(0x0400), "");
}

TEST(MessagesTest, BroadcastReachesALoopInAnotherProcess) {
  TempHome home;
  // Distinct exit codes tell which step failed: 2 for no bus, 3 for no message.
  Child listener([](const Child::Channel& io) {
    MessageLoop loop(true);
    if (!loop.ListensOnBus()) return 2;
    // The parent waits for this signal, so the broadcast is not sent before the listener is on the
    // bus; a bare Signal() reaches the parent's Await as '!'.
    io.Signal();
    Message msg;
    // Anything else first (there is nothing else) would be a failure.
    if (!loop.GetMessage(&msg, 60s)) return 3;
    // The lParam sent exceeds 32 bits, so the text shows whether all 64 bits crossed.
    io.Send(platform::RegisteredMessageName(msg.id) + " " + std::to_string(msg.wParam) + " " +
            std::to_string(msg.lParam));
    return 0;
  });
  ASSERT_EQ(listener.Io().Await(), '!');
  ASSERT_TRUE(BroadcastMessage("5.6LOOKWISE-REINDEX", 1, 4242424242424LL));
  EXPECT_EQ(listener.ReadAll(), "5.6LOOKWISE-REINDEX 1 4242424242424");
  EXPECT_EQ(listener.Wait(), 0);
}

TEST(MessagesTest, BroadcastReachesEveryListenerIncludingOurOwn) {
  TempHome home;
  // Both listening loops of this one process each get their own copy; the loop made with false is
  // not on the bus.
  MessageLoop a(true), b(true), deaf(false);
  ASSERT_TRUE(a.ListensOnBus());
  EXPECT_FALSE(deaf.ListensOnBus());
  ASSERT_TRUE(BroadcastMessage("5.6LOOKWISE-EXIT-NOW"));
  Message msg;
  for (MessageLoop* loop : {&a, &b}) {
    ASSERT_TRUE(loop->GetMessage(&msg, 10s));
    EXPECT_EQ(msg.id, RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW"));
  }
  // With a zero timeout this only polls: the deaf loop has nothing queued.
  EXPECT_FALSE(deaf.GetMessage(&msg, 0ms));
}

TEST(MessagesTest, BroadcastTellsWhichOtherProcessesItReached) {
  TempHome home;
  MessageLoop own(true), second(true);
  Child listener([](const Child::Channel& io) {
    MessageLoop loop(true);
    io.Signal();
    io.Await();  // until the test is done
    return 0;
  });
  ASSERT_EQ(listener.Io().Await(), '!');
  // The dummy pid shows that the broadcast replaces the list instead of appending to it.
  std::vector<int> reached = {12345};
  ASSERT_TRUE(BroadcastMessage("5.6LOOKWISE-EXIT-NOW", 0, 0, &reached));
  // The other process once, however many loops it has; this one not at all.
  EXPECT_EQ(reached, std::vector<int>{listener.Pid()});
  listener.Io().Signal();
  EXPECT_EQ(listener.Wait(), 0);
  // The child has exited, so nothing answers and the list comes back empty.
  ASSERT_TRUE(BroadcastMessage("5.6LOOKWISE-EXIT-NOW", 0, 0, &reached));
  EXPECT_TRUE(reached.empty());
}

// Lists the entries whose names start with "bus-", the names the bus sockets use.
std::vector<std::string> BusSockets(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("bus-", 0) == 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

TEST(MessagesTest, StaleSocketsAreRemovedAndClosedLoopsCleanUp) {
  TempHome home;
  std::string folder = platform::RuntimeFolder().value();
  ASSERT_FALSE(folder.empty());
  // A socket file whose process died without removing it.
  {
    // Binding creates the socket file; closing without unlinking leaves it behind as a stale
    // entry.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder + "bus-999999-0.sock";
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  {
    MessageLoop live(true);
    // The stale socket and the live loop's one.
    ASSERT_EQ(BusSockets(folder).size(), 2u);
    ASSERT_TRUE(BroadcastMessage("5.6LOOKWISE-PATHS-CHANGE", 1));
    // A broadcast removes a socket that no process answers on.
    EXPECT_EQ(BusSockets(folder).size(), 1u);  // the stale one went
    Message msg;
    ASSERT_TRUE(live.GetMessage(&msg, 10s));
    EXPECT_EQ(msg.wParam, 1);
  }
  // Destroying the loop removes its socket file.
  EXPECT_TRUE(BusSockets(folder).empty());
  // No listeners is not a failure.
  EXPECT_TRUE(BroadcastMessage("5.6LOOKWISE-PATHS-CHANGE"));  // nobody listens: fine
}

TEST(MessagesTest, BroadcastFailsWhenRuntimeFolderIsUnsafe) {
  TempHome home;
  std::string folder = platform::RuntimeFolder().value();
  // A runtime folder others may write stops both sending and listening; the mode is restored
  // before the test ends.
  chmod(folder.c_str(), 0777);
  EXPECT_FALSE(BroadcastMessage("5.6LOOKWISE-EXIT-NOW"));
  MessageLoop loop(true);
  EXPECT_FALSE(loop.ListensOnBus());
  chmod(folder.c_str(), 0700);
}

TEST(MessageLoopTest, PostsFromAnotherThreadArriveInOrder) {
  MessageLoop loop;
  std::thread poster([&] {
    // Posting from another thread must keep order; Quit comes after the last post, and Run still
    // delivers all 1000.
    for (int i = 0; i < 1000; ++i) loop.Post(3025, i, -i);
    loop.Quit();
  });
  std::vector<int64_t> seen;
  loop.Run([&](const Message& msg) {
    EXPECT_EQ(msg.id, 3025u);
    EXPECT_EQ(msg.lParam, -msg.wParam);
    seen.push_back(msg.wParam);
  });
  poster.join();
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], i);
  // Ended for good.
  Message msg;
  // After Quit the loop stays ended, so a later post is never delivered.
  loop.Post(3026);
  EXPECT_FALSE(loop.GetMessage(&msg, 0ms));
}

TEST(MessageLoopTest, GetMessageTimesOutWhenNothingComes) {
  MessageLoop loop;
  Message msg;
  EXPECT_FALSE(loop.GetMessage(&msg, 20ms));
  // PumpOne returns false with nothing queued and does not call the handler.
  EXPECT_FALSE(loop.PumpOne([](const Message&) { FAIL(); }));
}

TEST(MessageLoopTest, TimersFireByDueTimeAndStopWhenKilled) {
  MessageLoop loop;
  // Timer 1 ticks every 20ms and timer 2 first fires at 400ms; the loop stops at timer 2's first
  // tick, and 10000 only bounds it. The timer id arrives in wParam.
  loop.SetTimer(2, 400ms);
  loop.SetTimer(1, 20ms);
  std::vector<int64_t> ticks;
  Message msg;
  while (ticks.size() < 10000 && loop.GetMessage(&msg, 30s)) {
    ASSERT_EQ(msg.id, platform::kTimerMessage);
    ticks.push_back(msg.wParam);
    if (msg.wParam == 2) break;
  }
  // However slow the machine, timer 1 is due first and keeps ticking, and
  // timer 2 does come.
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_EQ(ticks[0], 1);
  EXPECT_EQ(ticks.back(), 2);

  loop.KillTimer(1);
  loop.KillTimer(2);
  // Once both timers are killed nothing arrives within 60ms.
  EXPECT_FALSE(loop.GetMessage(&msg, 60ms));
}

TEST(MessageLoopTest, PostedMessagesComeBeforeDueTimers) {
  MessageLoop loop;
  // The timer is already due when the post is made, yet the posted message is delivered first.
  loop.SetTimer(7, 1ms);
  std::this_thread::sleep_for(5ms);
  loop.Post(3032);
  Message msg;
  ASSERT_TRUE(loop.GetMessage(&msg, 1s));
  EXPECT_EQ(msg.id, 3032u);
  ASSERT_TRUE(loop.GetMessage(&msg, 1s));
  EXPECT_EQ(msg.id, platform::kTimerMessage);
  EXPECT_EQ(msg.wParam, 7);
}

TEST(MessageLoopTest, ResettingATimerTakesTheNewInterval) {
  MessageLoop loop;
  loop.SetTimer(1, std::chrono::hours(1));
  // A second SetTimer with the same id replaces the hour-long interval.
  loop.SetTimer(1, 10ms);
  Message msg;
  ASSERT_TRUE(loop.GetMessage(&msg, 30s));
  EXPECT_EQ(msg.wParam, 1);
}

TEST(MessageLoopTest, QuitFromAnotherThreadEndsRunWhileItWaits) {
  MessageLoop loop;
  // The hour-long timer keeps Run waiting; Quit from the other thread must wake it, and the
  // handler never runs.
  loop.SetTimer(1, std::chrono::hours(1));
  std::thread quitter([&] {
    std::this_thread::sleep_for(20ms);
    loop.Quit();
  });
  int handled = 0;
  loop.Run([&](const Message&) { ++handled; });
  quitter.join();
  EXPECT_EQ(handled, 0);
}

}  // namespace
