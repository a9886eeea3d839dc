#pragma once
// The frame of every program's main: a write past a file-size limit fails
// with EFBIG, which the program tells, instead of the signal ending it; and
// no exception leaves the program with the runtime's own message.

// Runs run(argc, argv) and gives its exit status. Should it throw, 1, with
// "PROGRAM: out of memory" or "PROGRAM: unexpected failure" where tell.
int program_main(const char* program, int (*run)(int argc, char** argv), int argc, char** argv,
                 bool tell) noexcept;
