/*
 * Starts a child in the constructor and leaves it running, its outputs kept in two temporary files
 * until the object is destroyed. ended, wait and the destructor share reaped_: once the child is
 * collected its pid may go to another process, so it is neither signalled nor waited for again.
 * Its status stays in status_, so wait still reports it after ended has collected the child.
 */
#include "support/running_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

std::string scratch_file(const char* pattern, int& fd) {
  std::string name = pattern;
  fd = mkstemp(name.data());
  // An empty name marks a file that was not made, which the destructor then leaves alone.
  return fd >= 0 ? name : std::string();
}

}  // namespace

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args,
                               const StartOptions& options)
    : own_group_(options.own_process_group) {
  int out_fd = -1;
  int err_fd = -1;
  out_path_ = scratch_file("/tmp/tessera-test-out-XXXXXX", out_fd);
  err_path_ = scratch_file("/tmp/tessera-test-err-XXXXXX", err_fd);
  if (out_fd < 0 || err_fd < 0) return;
  std::vector<char*> argv = exec_arguments(program, args);
  // Without root the user cannot be switched, and the program runs as the present one.
  const bool switch_user = options.unprivileged && geteuid() == 0;

  pid_ = fork();
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (own_group_) setpgid(0, 0);
    // Every signal at its default action, whatever the test process inherited.
    for (int s = 1; s < NSIG; ++s)
      if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    // Must follow the loop above, which would undo it; ignored signals stay ignored across execv.
    for (const int s : options.ignored_signals) ::signal(s, SIG_IGN);
    // No core file from the signals that would leave one.
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    sigset_t none;
    sigemptyset(&none);
    // The mask survives fork and execv, so a signal blocked in the test process would stay blocked
    // in the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.limit_file_bytes > 0) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.limit_file_bytes);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The user goes last, since after setuid the process may no longer change its groups. Status
    // 126 tells this failure from a failed execv.
    if (switch_user &&
        (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 || setuid(UNPRIVILEGED_ID) != 0))
      _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The group exists before anyone signals it, whichever process runs first.
  if (pid_ > 0 && own_group_) setpgid(pid_, pid_);
  close(out_fd);
  close(err_fd);
}

RunningProcess::~RunningProcess() {
  if (pid_ > 0 && !reaped_) {
    signal(SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (!out_path_.empty()) std::remove(out_path_.c_str());
  if (!err_path_.empty()) std::remove(err_path_.c_str());
}

bool RunningProcess::ended() {
  // A child that never started counts as ended, so a polling loop stops.
  if (pid_ <= 0 || reaped_) return true;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

void RunningProcess::signal(int signal_number) const {
  if (pid_ <= 0 || reaped_) return;
  if (own_group_)
    kill(-pid_, signal_number);
  else
    kill(pid_, signal_number);
}

ProcessResult RunningProcess::wait() {
  ProcessResult result;
  if (pid_ <= 0) return result;
  if (!reaped_ && waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
  if (reaped_) {
    if (WIFEXITED(status_)) result.exit_status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  }
  result.standard_output = read_file(out_path_);
  result.standard_error = read_file(err_path_);
  return result;
}
