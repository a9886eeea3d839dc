#pragma once
// Whether two output names would write one file: the same file by device and
// inode where it exists (the same name, a symbolic link, a hard link), or,
// for a name that does not exist yet, the same entry of the same folder at
// the end of its links. Writing both would leave only the second.

bool outputs_are_one_file(const char* a, const char* b) noexcept;
