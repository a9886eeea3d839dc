#pragma once
// What files a running process has open, read from /proc: a test can tell
// that a program is writing an output even while its temporary file has no
// name yet.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Whether process pid has a file open in folder other than those named in
// known (an anonymous temporary file shows there as "#INODE (deleted)").
bool has_file_open_in(pid_t pid, const std::filesystem::path& folder, const std::vector<std::string>& known = {});

// The processes of process group group.
std::vector<pid_t> group_members(pid_t group);
