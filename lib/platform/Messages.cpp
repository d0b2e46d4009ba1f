// Registered messages, the message bus between processes, and the message
// loop of one thread.
//
// Bus: every loop that listens binds a Unix datagram socket
// "bus-<pid>-<n>.sock" in the private runtime folder. A broadcast sends one
// datagram (magic, name, wParam, lParam) to every socket there. Names travel
// instead of numbers, so a receiver maps them with its own table.
//
// Loop: a queue of posted messages, a set of timers and the bus socket. The
// owning thread waits in poll() on an eventfd (rung by Post) and the socket,
// with a time-out up to the next timer. Posted and broadcast messages come
// before timer ticks, as WM_TIMER does on Windows.
#include "platform/Messages.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/Folders.h"
#include "util/Format.h"
#include "util/TextHelpers.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Registered names compare without regard to case, as on Windows.
using util::Lower;

std::mutex g_namesMutex;
std::map<uint32_t, std::string>& RegisteredNames() {
  static std::map<uint32_t, std::string> names;
  return names;
}

// Datagram layout: "LWB1", u16 name length, name bytes, i64 wParam, i64
// lParam (host byte order: sender and receiver share the machine).
constexpr char kMagic[4] = {'L', 'W', 'B', '1'};
constexpr size_t kMaxName = 1024;

std::string EncodeDatagram(const std::string& name, int64_t wParam, int64_t lParam) {
  std::string out(kMagic, sizeof kMagic);
  uint16_t len = static_cast<uint16_t>(name.size());
  out.append(reinterpret_cast<const char*>(&len), sizeof len);
  out += name;
  out.append(reinterpret_cast<const char*>(&wParam), sizeof wParam);
  out.append(reinterpret_cast<const char*>(&lParam), sizeof lParam);
  return out;
}

bool DecodeDatagram(const char* data, size_t size, Message* msg) {
  if (size < sizeof kMagic + 2 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  uint16_t len;
  std::memcpy(&len, data + sizeof kMagic, sizeof len);
  size_t offset = sizeof kMagic + sizeof len;
  if (len == 0 || size != offset + len + 16) return false;
  std::string name(data + offset, len);
  offset += len;
  msg->id = RegisterWindowMessage(name);
  std::memcpy(&msg->wParam, data + offset, 8);
  std::memcpy(&msg->lParam, data + offset + 8, 8);
  return true;
}

bool IsBusSocketName(const char* name) {
  size_t n = std::strlen(name);
  return n > 9 && std::strncmp(name, "bus-", 4) == 0 && std::strcmp(name + n - 5, ".sock") == 0;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

std::atomic<int> g_endpointCounter{0};

// The process id in a bus socket's name ("bus-<pid>-<n>.sock"), or 0.
int BusSocketPid(const char* name) {
  int pid = 0;
  return std::sscanf(name, "bus-%d-", &pid) == 1 && pid > 0 ? pid : 0;
}

}  // namespace

uint32_t RegisterWindowMessage(const std::string& name) {
  // FNV-1a of the lower-cased name: the same number in every process and
  // every build, unlike std::hash.
  uint32_t h = 2166136261u;
  for (unsigned char c : Lower(name)) {
    h ^= c;
    h *= 16777619u;
  }
  uint32_t id = 0xC000u + (h % 0x4000u);
  std::lock_guard<std::mutex> lock(g_namesMutex);
  RegisteredNames().emplace(id, name);
  return id;
}

std::string RegisteredMessageName(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  auto it = RegisteredNames().find(id);
  return it == RegisteredNames().end() ? std::string() : it->second;
}

bool BroadcastMessage(const std::string& name, int64_t wParam, int64_t lParam, std::vector<int>* reached) {
  if (reached) reached->clear();
  if (name.empty() || name.size() > kMaxName) return false;
  RegisterWindowMessage(name);
  std::string folder = RuntimeFolder().value();
  if (folder.empty()) return false;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    closedir(dir);
    return false;
  }
  std::string datagram = EncodeDatagram(name, wParam, lParam);
  while (dirent* entry = readdir(dir)) {
    if (!IsBusSocketName(entry->d_name)) continue;
    std::string path = folder + entry->d_name;
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) continue;
    ssize_t sent;
    do {
      sent = sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0 && reached) {
      const int pid = BusSocketPid(entry->d_name);
      if (pid > 0 && pid != getpid() && std::find(reached->begin(), reached->end(), pid) == reached->end())
        reached->push_back(pid);
    }
    if (sent < 0 && errno == ECONNREFUSED) {
      // Nobody is bound there: its process ended without cleaning up.
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
    }
    // A full receive queue (EAGAIN) drops the message for that listener, as
    // a post to a hung window would wait forever: never block the sender.
  }
  close(fd);
  closedir(dir);
  return true;
}

struct Timer {
  std::chrono::milliseconds interval;
  Clock::time_point due;
  uint64_t order;  // ties between equally due timers go by setting order
};

struct MessageLoop::Impl {
  std::mutex mutex;
  std::deque<Message> posted;
  std::map<int, Timer> timers;
  uint64_t timerOrder = 0;
  bool quitSeen = false;  // only touched by the owning thread
  int wakeFd = -1;
  int busFd = -1;
  int extraFd = -1;  // AddWakeFd
  uint32_t extraMessage = 0;
  std::string busPath;

  void Wake() {
    uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
  }

  void BindBus() {
    std::string folder = RuntimeFolder().value();
    if (folder.empty()) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    std::string path = folder + StrFormat("bus-%d-%d.sock", int(getpid()), g_endpointCounter++);
    sockaddr_un addr;
    unlink(path.c_str());  // left by an ended process that had our pid
    if (!FillAddress(path, &addr) || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return;
    }
    busFd = fd;
    busPath = path;
  }

  // Moves every waiting datagram of the bus into the posted queue.
  void DrainBus() {
    if (busFd < 0) return;
    char buf[kMaxName + 64];
    for (;;) {
      ssize_t n = recv(busFd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      Message msg;
      if (DecodeDatagram(buf, static_cast<size_t>(n), &msg)) {
        std::lock_guard<std::mutex> lock(mutex);
        posted.push_back(msg);
      }
    }
  }

  // The next message that is ready now, if any. Sets `wait` to how long
  // until the next timer is due (or -1 for no timer).
  bool TakeReady(Message* msg, int* waitMs) {
    std::lock_guard<std::mutex> lock(mutex);
    *waitMs = -1;
    if (!posted.empty()) {
      *msg = posted.front();
      posted.pop_front();
      return true;
    }
    auto now = Clock::now();
    auto next = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      if (next == timers.end() || it->second.due < next->second.due ||
          (it->second.due == next->second.due && it->second.order < next->second.order)) {
        next = it;
      }
    }
    if (next == timers.end()) return false;
    if (next->second.due <= now) {
      // A late tick does not pile up: the next one comes a full interval on.
      next->second.due = now + next->second.interval;
      next->second.order = ++timerOrder;
      *msg = Message{kTimerMessage, next->first, 0};
      return true;
    }
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next->second.due - now).count();
    *waitMs = static_cast<int>(std::min<int64_t>(ms, 1 << 30));
    return false;
  }
};

MessageLoop::MessageLoop(bool listenOnBus) : impl_(std::make_unique<Impl>()) {
  impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listenOnBus) impl_->BindBus();
}

MessageLoop::~MessageLoop() {
  if (impl_->busFd >= 0) {
    close(impl_->busFd);
    unlink(impl_->busPath.c_str());
  }
  if (impl_->wakeFd >= 0) close(impl_->wakeFd);
}

void MessageLoop::Post(const Message& msg) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->posted.push_back(msg);
  }
  impl_->Wake();
}

void MessageLoop::Quit() { Post(kQuitMessage); }

void MessageLoop::SetTimer(int id, std::chrono::milliseconds interval) {
  if (interval.count() < 1) interval = std::chrono::milliseconds(1);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->timers[id] = Timer{interval, Clock::now() + interval, ++impl_->timerOrder};
  }
  impl_->Wake();
}

void MessageLoop::KillTimer(int id) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->timers.erase(id);
}

bool MessageLoop::GetMessage(Message* msg, std::chrono::milliseconds timeout) {
  if (impl_->quitSeen) return false;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    impl_->DrainBus();
    int timerWait;
    if (impl_->TakeReady(msg, &timerWait)) {
      if (msg->id == kQuitMessage) {
        impl_->quitSeen = true;
        return false;
      }
      return true;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    int wait = static_cast<int>(std::min<int64_t>(left, 1 << 30));
    if (timerWait >= 0 && timerWait < wait) wait = timerWait;
    pollfd fds[3] = {{impl_->wakeFd, POLLIN, 0}, {impl_->busFd, POLLIN, 0}, {impl_->extraFd, POLLIN, 0}};
    int n = poll(fds, 3, wait);  // negative descriptors are left out by poll
    if (n > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count;
      (void)!read(impl_->wakeFd, &count, sizeof count);
    }
    if (n > 0 && (fds[2].revents & POLLIN)) {
      uint64_t count;
      if (read(impl_->extraFd, &count, sizeof count) > 0) {
        *msg = Message{impl_->extraMessage, 0, 0};
        return true;
      }
    }
  }
}

void MessageLoop::Run(const Handler& handler) {
  Message msg;
  while (!impl_->quitSeen) {
    if (GetMessage(&msg, std::chrono::hours(24))) handler(msg);
  }
}

bool MessageLoop::PumpOne(const Handler& handler) {
  Message msg;
  if (!GetMessage(&msg, std::chrono::milliseconds(0))) return false;
  handler(msg);
  return true;
}

bool MessageLoop::ListensOnBus() const { return impl_->busFd >= 0; }

void MessageLoop::AddWakeFd(int fd, uint32_t messageId) {
  impl_->extraFd = fd;
  impl_->extraMessage = messageId;
}

}  // namespace platform
