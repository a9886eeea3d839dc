#pragma once
// A program started in the background, for tests that act on it while it
// runs (signal it, watch its folder) or that run it as another user.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_process.h"

// The user and group nobody has on Debian; any number but 0 would do.
constexpr uid_t UNPRIVILEGED_ID = 65534;

struct StartOptions {
  bool own_process_group = false;  // as a shell's job: a signal to the group reaches all its processes
  bool unprivileged = false;       // as root, run as UNPRIVILEGED_ID, whom file modes bind
  std::vector<int> ignored_signals;  // set to SIG_IGN, as nohup or a shell's background job would
  long long limit_file_bytes = 0;    // RLIMIT_FSIZE; SIGXFSZ stays as the program sets it
};

class RunningProcess {
 public:
  // Every signal starts at its default action but for ignored_signals, whatever the test process inherited; standard input is
  // empty and the two outputs are kept.
  RunningProcess(const std::string& program, const std::vector<std::string>& args, const StartOptions& options = {});
  ~RunningProcess();  // a process still running is killed
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // Whether it has ended yet; does not wait.
  bool ended();
  // Sends a signal to the process (or to its group, when it has its own).
  void signal(int signal_number) const;
  // Waits for the end and gives how it ended and what it printed.
  ProcessResult wait();

 private:
  pid_t pid_ = -1;
  bool own_group_ = false;
  bool reaped_ = false;
  int status_ = 0;
  std::string out_path_;
  std::string err_path_;
};
