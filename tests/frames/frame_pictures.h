#pragma once
// Small sequences of frames made from the sample picture, for the tests.

#include <string>
#include <vector>

// The sample as a P6 file, shifted right by shift pixels (the left edge
// repeated) and darkened to percent of its brightness.
std::string shifted_sample(int shift, int percent);

// Three frames that differ: the sample, a shifted and darkened sample, and a
// pattern of varied bytes.
std::vector<std::string> three_different_frames();
