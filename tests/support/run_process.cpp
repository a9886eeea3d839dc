/*
 * Runs a child to its end with its two outputs sent to temporary files, then reads those back into
 * the result. With files instead of pipes the parent can simply wait, as the child never blocks on
 * a reader. The exit status stays -1 if a temporary file cannot be made, the fork fails or a
 * signal ends the child.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

std::vector<char*> exec_arguments(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_directory, long long limit_file_bytes) {
  // In the system's temporary folder (TMPDIR, else /tmp), as TempDir is.
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::string out_template = (temp / "tessera-test-out-XXXXXX").string();
  std::string err_template = (temp / "tessera-test-err-XXXXXX").string();
  const int out_fd = mkstemp(out_template.data());
  const int err_fd = mkstemp(err_template.data());
  ProcessResult result;
  if (out_fd < 0 || err_fd < 0) return result;

  // Built before the fork, so the child allocates nothing before execv.
  std::vector<char*> argv = exec_arguments(program, args);

  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // A relative program path is looked up from the new directory. _exit skips the exit handlers
    // and buffered output copied from the test process.
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(127);
    if (limit_file_bytes > 0) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(limit_file_bytes);
      // The limit also binds the redirected outputs, as they are regular files.
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this child alone, not a peak over earlier ones.
  if (pid > 0) wait4(pid, &status, 0, &usage);
  close(out_fd);
  close(err_fd);
  if (pid > 0) {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.max_rss_kib = usage.ru_maxrss;
  }
  result.standard_output = read_file(out_template);
  result.standard_error = read_file(err_template);
  std::remove(out_template.c_str());
  std::remove(err_template.c_str());
  return result;
}
