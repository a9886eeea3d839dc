#pragma once
// What the tests of the fast search share: the kernel sets this build has,
// searches prepared on them, the seed a run may be given, and the pictures
// built of palette colours.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "core/global_colours.h"
#include "kernels/fast_kernels.h"
#include "search/fast_search.h"
#include "support/screen_fixtures.h"

std::vector<const KernelSet*> available_kernel_sets();
std::string kernel_name(const testing::TestParamInfo<const KernelSet*>& info);

// TESSERA_TEST_SEED, where given, in place of a test's own seed.
std::uint32_t test_seed(std::uint32_t fallback);

std::unique_ptr<FastSearch> prepared_search(const KernelSet& kernels, const LinearImage& picture);
std::unique_ptr<FastSearch> prepared_compact_search(const KernelSet& kernels, const LinearImage& picture);

// A combination of the three screen colours.
using Combination = GlobalColours;
std::string describe_combination(const Combination& c);

// A working picture from one linear triple per pixel.
LinearImage linear_from_pixels(const std::function<LinearTriple(int x, int y)>& value);

// Palette colour n as a linear triple.
LinearTriple palette_triple(int n);

std::vector<int> all_colours();

// Each cell a random mix of palette colours from `choice`, least to most of
// them, by pixel or by double-wide pixel.
LinearImage palette_mix_picture(std::uint32_t seed, const std::vector<int>& choice = all_colours(), int least = 2,
                                int most = 4);

// Smooth ramps through the 8-bit linearisation of a run, the last five rows
// black.
LinearImage gradient_picture();
