/*
 * Looks into other processes through /proc, following the links of a process's open descriptors or
 * reading the stat line of each numbered entry, and takes a directory that cannot be opened as
 * empty.
 */
#include "support/open_files.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

bool has_file_open_in(pid_t pid, const fs::path& folder, const std::vector<std::string>& known) {
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(fd.path(), unreadable);
    // A descriptor may close between listing it and reading its link. Paths are compared as text,
    // so folder must be spelled as the kernel gives it, absolute and without symbolic links.
    if (unreadable || target.parent_path() != folder) continue;
    if (std::find(known.begin(), known.end(), target.filename().string()) == known.end()) return true;
  }
  return false;
}

std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> members;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "PID (COMMAND) STATE PPID PGRP ...": the command may hold blanks and
    // parentheses, so the fields are counted from its last ')'.
    const std::size_t close = stat.rfind(')');
    // A process that ended since the listing leaves stat empty, so no ')' is found.
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    long process_group = 0;
    if (fields >> state >> parent >> process_group && process_group == group)
      members.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return members;
}
