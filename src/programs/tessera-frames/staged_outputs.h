#pragma once
// A run's outputs written as one: each whole beside its name first
// (output_file_stage), then all put in place in one short pass, in the order
// they came. A run stopped before that pass, by a failure or a signal,
// leaves every old file as it was and no temporary file (but for SIGKILL,
// which no program can answer).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "writing/output_file.h"

struct StagedOutput {
  std::string path;
  OutputFile file;
};

struct StagedOutputs {
  std::vector<std::unique_ptr<StagedOutput>> outputs;
};

// Room for count outputs at once: each holds its folder open until the
// pass, so the limit of open files is raised as far as the system lets a
// process raise it.
void staged_outputs_make_room(std::size_t count) noexcept;

// Writes one output beside its name; false, with the message printed, when
// it cannot be written whole.
bool staged_outputs_add(StagedOutputs& staged, const std::string& path,
                        const std::function<void(OutputFile&)>& write);

// Puts every output in place; false, with the message printed, at the first
// that cannot be (those before it are in place, those after it are not).
bool staged_outputs_commit(StagedOutputs& staged);
