#pragma once
// What a replaced file keeps: its owner and group, its permission bits with
// its access control list, its extended attributes and its inode flags, carried over to the
// file that is to take its place before it does.

#include <sys/stat.h>

// Gives the new file (open as replacement) what the old one (the entry name
// in the folder open as folder, described by old_info) has. False when any
// of it cannot be given (another user's file, a group the user may not give,
// an attribute that cannot be set): the old file must then be written in
// place, or it would change hands or gain access.
bool keep_attributes(int folder, const char* name, const struct stat& old_info, int replacement) noexcept;
