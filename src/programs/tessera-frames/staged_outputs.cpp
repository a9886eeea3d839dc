/*
 * Each output is written whole through the caller's callback, held open in StagedOutputs, and put
 * in place with the others by one commit. Room is made first, then outputs are added, then the
 * commit runs. An output that fails is not kept in the list.
 */
#include "programs/tessera-frames/staged_outputs.h"

#include <sys/resource.h>

#include "programs/tessera-frames/frames_messages.h"

namespace {

// Besides the outputs' folders: the standard streams, the frame being read,
// and what the libraries hold.
constexpr rlim_t SPARE_FILES = 64;

}  // namespace

void staged_outputs_make_room(std::size_t count) noexcept {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(count) + SPARE_FILES;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    // The soft limit never passes the hard one: 200 outputs want 264, so a soft limit of 100
    // becomes 264 under a hard limit of 4096, but 150 under one of 150.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

bool staged_outputs_add(StagedOutputs& staged, const std::string& path,
                        const std::function<void(OutputFile&)>& write) {
  auto output = std::make_unique<StagedOutput>();
  output->path = path;
  OutputFile& file = output->file;
  if (output_file_open(file, output->path.c_str())) {
    write(file);
    output_file_stage(file);
  }
  if (!file.ok) return report_written(FRAMES_PROGRAM, quoted_name(path), file.outcome);
  staged.outputs.push_back(std::move(output));
  return true;
}

bool staged_outputs_commit(StagedOutputs& staged) {
  for (const std::unique_ptr<StagedOutput>& output : staged.outputs) {
    output_file_commit(output->file);
    if (!report_written(FRAMES_PROGRAM, quoted_name(output->path), output->file.outcome)) return false;
  }
  staged.outputs.clear();
  return true;
}
