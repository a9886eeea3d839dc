#pragma once
// Runs a program with arguments, as a user would from a shell, and keeps what
// it printed.

#include <string>
#include <vector>

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if any
  long max_rss_kib = 0;  // the child's peak resident memory, from the kernel's accounting
  std::string standard_output;
  std::string standard_error;
};

// program and args as execv takes them, ending in a null pointer; the
// strings must outlive it.
std::vector<char*> exec_arguments(const std::string& program, const std::vector<std::string>& args);

// Runs program with args in working_directory (empty: the current one), with
// no standard input. limit_file_bytes > 0 sets RLIMIT_FSIZE for the child;
// SIGXFSZ stays as the program sets it, as a user's shell would leave it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_directory = "", long long limit_file_bytes = 0);
