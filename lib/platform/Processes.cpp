// Processes of this user, starting programs, and thread priority.
#include "platform/Processes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/Spawn.h"

namespace platform {
namespace {

// Returns the link target, or "" when the link cannot be read; readlink adds no terminating NUL,
// so only the returned count of bytes is used.
std::string ReadLink(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Gives "" when the file cannot be opened or is empty.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The process's run state letter from /proc/<pid>/stat ('Z' for a zombie).
char ProcessState(const std::string& procDir) {
  std::string stat = FirstLine(procDir + "/stat");
  // The command name inside the parentheses may itself hold ')' or spaces, so the last ')' is
  // searched; the state letter sits two bytes after it, as in "12 (a) b) S 1" giving 'S'. An
  // unreadable or short line gives '?'.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// The executable's file name; the kernel's short name (15 bytes at most)
// when the executable link cannot be read.
bool NameMatches(const std::string& procDir, const std::string& exeName) {
  std::string exe = ReadLink(procDir + "/exe");
  if (!exe.empty()) {
    const std::string deleted = " (deleted)";  // replaced by an update while running
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
      exe.resize(exe.size() - deleted.size());
    }
    // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole text is
    // compared.
    return exe.substr(exe.rfind('/') + 1) == exeName;
  }
  std::string comm = FirstLine(procDir + "/comm");
  // The kernel keeps at most 15 bytes of the short name, so only that much of `exeName` is
  // compared.
  return !comm.empty() && comm == exeName.substr(0, 15);
}

// The kernel id of the calling thread; on other threads it differs from getpid(), and priority
// calls given it act on this thread only.
pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// I/O priority (linux/ioprio.h): class in the top bits, level below.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassIdle = 3;

// Returns -1 on failure, with errno set.
int IoprioGet(pid_t tid) { return static_cast<int>(syscall(SYS_ioprio_get, kIoprioWhoProcess, tid)); }
int IoprioSet(pid_t tid, int value) {
  return static_cast<int>(syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, value));
}

// What the thread had before its priority was first changed, so that
// "normal" and the end of background mode go back to it.
struct ThreadPriorityState {
  bool saved = false;
  int baseNice = 0;
  int baseIoprio = 0;
  int lastError = 0;
};
// One record per thread, so each thread restores its own starting values.
thread_local ThreadPriorityState t_priority;

// Nice offsets of the Windows levels below idle and above normal.
int NiceOffset(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return 0;
  }
}

}  // namespace

std::vector<int> FindProcesses(const std::string& exeName) {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  uid_t me = geteuid();
  while (dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    // Only names made of digits, without a leading zero, are process directories; "self" and other
    // entries are skipped.
    if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    std::string dir = std::string("/proc/") + name;
    struct stat st;
    // The directory's owner is compared with this process's effective user, so other users'
    // processes are left out.
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
    if (!NameMatches(dir, exeName)) continue;
    char state = ProcessState(dir);
    // '?' also covers a process whose stat file vanished after the directory was read.
    if (state == 'Z' || state == 'X' || state == '?') continue;  // ended, or gone meanwhile
    pids.push_back(std::atoi(name));
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::string FindProgram(const std::string& name) {
  // A name that already holds a path, or an empty one, is not searched for.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty and relative PATH entries are skipped, so an empty PATH finds nothing.
    if (!dir.empty() && dir.front() == '/') {
      std::string file = dir + (dir.back() == '/' ? "" : "/") + name;
      struct stat st;
      if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

bool ProcessIsRunning(int pid) {
  if (pid <= 0) return false;
  // Signal 0 only tests for existence; EPERM means the process exists under another user, so its
  // state is still checked.
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  const char state = ProcessState("/proc/" + std::to_string(pid));
  return state != 'Z' && state != 'X' && state != '?';
}

int CountProcesses(const std::string& exeName) { return static_cast<int>(FindProcesses(exeName).size()); }

bool StartProcess(const std::string& program, const std::vector<std::string>& args, const StartOptions& options) {
  const std::string& outputFile = options.outputFile;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The output file is opened here, so that a path that cannot be written
  // is reported instead of a program started without its log.
  int output = -1;
  if (!outputFile.empty()) {
    // The descriptor is opened close-on-exec, so it reaches the child only through the dup2
    // actions below, whose copies keep no such flag.
    output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0600);
    if (output < 0) return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added, so stderr copies the /dev/null just opened as stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  pid_t pid = 0;
  int rc = SpawnProcess(argv, SpawnGroup::kNewSession, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  // The child holds its own copies by now; the parent's descriptor is no longer needed.
  if (output >= 0) close(output);
  if (rc != 0) {
    // SpawnProcess returns an error number, and it is put into errno for the caller.
    errno = rc;
    return false;
  }
  if (options.pid) *options.pid = static_cast<int>(pid);
  // Reaped in the background, so that it never lingers as a zombie.
  std::thread([pid] {
    int status;
    // Retried only when a signal interrupts the wait; the detached thread ends once the child is
    // reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool SetThreadPriority(int priority) {
  ThreadPriorityState& s = t_priority;
  pid_t tid = ThreadId();
  if (!s.saved) {
    // getpriority may legitimately return -1, so errno is cleared to tell a failure apart.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0) {
      s.lastError = errno;
      return false;
    }
    s.baseNice = nice;
    // A failed read (-1) is saved as 0.
    s.baseIoprio = std::max(0, IoprioGet(tid));
    s.saved = true;
  }
  int nice = s.baseNice;
  int ioprio = s.baseIoprio;
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_MODE_BACKGROUND_BEGIN:
      nice = 19;
      // Idle class 3 shifted by 13 gives 24576, with level 0.
      ioprio = kIoprioClassIdle << kIoprioClassShift;
      break;
    case THREAD_PRIORITY_NORMAL:
    case THREAD_MODE_BACKGROUND_END:
      break;
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      // Base 0 with HIGHEST gives -10; base 15 with LOWEST gives 25, clamped to 19. The I/O
      // priority returns to the saved base.
      nice = std::clamp(s.baseNice + NiceOffset(priority), -20, 19);
      break;
    default:
      s.lastError = EINVAL;
      return false;
  }
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
    s.lastError = errno;
    return false;
  }
  // The I/O priority is written only when it differs from the current one.
  if (IoprioGet(tid) != ioprio && IoprioSet(tid, ioprio) != 0) {
    s.lastError = errno;
    return false;
  }
  return true;
}

int GetThreadPriority() {
  const ThreadPriorityState& s = t_priority;
  pid_t tid = ThreadId();
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return THREAD_PRIORITY_NORMAL;
  // Before any SetThreadPriority the current value is its own base, so the result is NORMAL.
  int base = s.saved ? s.baseNice : nice;
  // Nice 19 over a lower base reads as IDLE, so LOWEST set on base 10 (20, clamped to 19) also
  // reads back as IDLE.
  if (nice >= 19 && base < 19) return THREAD_PRIORITY_IDLE;
  int d = nice - base;
  // Differences map back as 10 or more to LOWEST, 1 to 9 to BELOW_NORMAL, -1 to -5 to
  // ABOVE_NORMAL, -6 to -10 to HIGHEST, lower to TIME_CRITICAL.
  if (d >= 10) return THREAD_PRIORITY_LOWEST;
  if (d > 0) return THREAD_PRIORITY_BELOW_NORMAL;
  if (d == 0) return THREAD_PRIORITY_NORMAL;
  if (d >= -5) return THREAD_PRIORITY_ABOVE_NORMAL;
  if (d >= -10) return THREAD_PRIORITY_HIGHEST;
  return THREAD_PRIORITY_TIME_CRITICAL;
}

// Success never clears it, so it still holds the most recent failure's errno.
int LastPriorityError() { return t_priority.lastError; }

}  // namespace platform
