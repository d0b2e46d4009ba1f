// Child processes with a clean signal state.
#include "platform/Spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

// The process environment, passed unchanged to every child.
extern char** environ;

namespace platform {

int SpawnProcess(const std::vector<std::string>& argv, SpawnGroup group, const posix_spawn_file_actions_t* actions,
                 pid_t* pid) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> args;
  // The strings stay owned by `argv`, which outlives the spawn call; only pointers to them are
  // collected.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument list handed to posix_spawnp must end with a null pointer.
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // With an empty mask and every signal at its default, a signal this process blocks or ignores
  // (SIGPIPE, say) is not carried into the child.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (group == SpawnGroup::kNewSession) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    // Group 0 means a new process group whose id is the child's pid.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  // posix_spawnp returns its error number instead of setting errno.
  int rc = posix_spawnp(pid, args[0], actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

bool StartDetachedWithoutTerminal(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is opened read-only; output and error are opened write-only.
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  int rc = SpawnProcess(argv, SpawnGroup::kNewSession, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  // The detached thread waits on the child so that it does not stay a zombie once it ends; it
  // captures only the pid.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
