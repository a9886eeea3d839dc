/*
 * Starts a program with standard error on the slave side of a pseudo-terminal and the other two
 * streams on /dev/null. The parent gathers the output from the master side until it ends, and only
 * then waits for the exit status.
 */
#include "support/terminal_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

ProcessResult run_on_terminal(const std::string& program, const std::vector<std::string>& args) {
  ProcessResult result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return result;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    close(master);
    return result;
  }
  const std::string slave_name = ptsname(master);
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    close(master);
    return result;
  }
  // Raw: no "\r" added before each "\n".
  struct termios mode {};
  if (tcgetattr(slave, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  // Prepared before the fork, so the child needs only a few system calls before execv.
  std::vector<char*> argv = exec_arguments(program, args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(slave, 2);
    close(master);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held the slave open itself, the loop below would never see the terminal's
  // end.
  close(slave);
  // Read until the last holder of the slave side is gone (EIO on Linux).
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.standard_error.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(master);
  int status = 0;
  // After a failed fork pid is -1, and the result keeps its initial statuses.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}
