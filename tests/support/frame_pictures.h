#pragma once
// Small sequences of frames made from the sample picture, for the tests.

#include <memory>
#include <string>
#include <vector>

#include "sequence/scene_split.h"
#include "sequence/shared_search.h"

// The sample as a P6 file, shifted right by shift pixels (the left edge
// repeated) and darkened to percent of its brightness.
std::string shifted_sample(int shift, int percent);

// Three frames that differ: the sample, a shifted and darkened sample, and a
// pattern of varied bytes.
std::vector<std::string> three_different_frames();

// The search over frames, each given as a P6 file's bytes, prepared; null
// when memory runs out or a file is no picture.
std::unique_ptr<SharedSearch> search_over(const std::vector<std::string>& files, int threads,
                                          StripForm form = StripForm::full);

// A pattern of varied bytes (e2e::pattern_samples) as a P6 file.
std::string pattern_frame(int seed);

// A split as one line: its sum, then each run's frames, combination and sum.
std::string split_text(const SceneSplit& split);
