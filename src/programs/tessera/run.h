#pragma once
// One run of tessera: checks the arguments, converts, writes both files.

#include <string>

// How a run ended: its exit status (0, or 1 for every failure), and for a
// failure the file and the fault (no file for a wrong command line). tessera
// prints only its progress lines and the warnings of a file lost or not
// synced; why a run failed is told only on a terminal (run_and_tell), since
// scripts rely on its silence.
struct TesseraRun {
  int status;
  std::string file;
  std::string fault;
};

TesseraRun run_tessera(int argc, char** argv);

// run_tessera, with the line that says why a run failed where standard error
// is a terminal.
int run_and_tell(int argc, char** argv);
