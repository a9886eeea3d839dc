/*
 * Supplies tests of the fast search with kernel sets, prepared searches and repeatable working
 * pictures. A picture of palette colours is built in steps: a colour index per pixel, then its
 * linear triple, then linear_from, which asks for one channel at a time. The random choices come
 * from one SeededRandom, so a seed fixes the whole picture.
 */
#include "support/search_fixtures.h"

#include <cstdlib>
#include <sstream>

#include "colour/palette.h"
#include "support/screen_fixtures.h"

std::vector<const KernelSet*> available_kernel_sets() {
  std::vector<const KernelSet*> sets{&scalar_kernels()};
  // A getter that returns null leaves its set out; the scalar set is always there, so the list is
  // never empty.
  if (const KernelSet* avx2 = avx2_kernels()) sets.push_back(avx2);
  if (const KernelSet* simd128 = simd128_kernels()) sets.push_back(simd128);
  if (const KernelSet* relaxed = relaxed_simd128_kernels()) sets.push_back(relaxed);
  return sets;
}

std::string kernel_name(const testing::TestParamInfo<const KernelSet*>& info) { return info.param->name; }

std::uint32_t test_seed(std::uint32_t fallback) {
  const char* text = std::getenv("TESSERA_TEST_SEED");
  // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. Text that holds no number
  // gives seed 0, not the fallback.
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : fallback;
}

std::unique_ptr<FastSearch> prepared_search(const KernelSet& kernels, const LinearImage& picture) {
  std::unique_ptr<FastSearch> search = fast_search_new(kernels);
  // A null search is handed back unprepared, so callers have to check for it.
  if (search) fast_search_prepare(*search, picture);
  return search;
}

std::unique_ptr<FastSearch> prepared_compact_search(const KernelSet& kernels, const LinearImage& picture) {
  std::unique_ptr<FastSearch> search = fast_search_new_compact(kernels);
  if (search) fast_search_prepare(*search, picture);
  return search;
}

std::string describe_combination(const Combination& c) {
  std::ostringstream text;
  text << "bck=" << c.bck << " brd=" << c.brd << " aux=" << c.aux;
  return text.str();
}

LinearImage linear_from_pixels(const std::function<LinearTriple(int x, int y)>& value) {
  // Each triple is computed once and stored, so a value function that keeps state still gives the
  // three channels of a pixel one consistent colour.
  std::vector<LinearTriple> pixels(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + x] = value(x, y);
  return linear_from(
      [&pixels](int x, int y, int ch) { return pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + x][ch]; });
}

LinearTriple palette_triple(int n) { return {palette_linear[n][0], palette_linear[n][1], palette_linear[n][2]}; }

std::vector<int> all_colours() {
  std::vector<int> colours;
  for (int n = 0; n < COLOUR_COUNT; ++n) colours.push_back(n);
  return colours;
}

LinearImage palette_mix_picture(std::uint32_t seed, const std::vector<int>& choice, int least,
                                int most) {
  SeededRandom random(seed);
  struct Mix {
    int colours[4];
    int count;
    bool by_pairs;
  };
  Mix mix[SCREEN_COLUMNS][SCREEN_ROWS];
  for (auto& column : mix)
    for (Mix& m : column) {
      // All four colours are drawn whatever the count, so each cell begins with the same sequence
      // of draws; an added or moved draw changes the picture of every seed. The count picks from
      // colours[4], so least and most must lie in 1..4, and choice must not be empty.
      m.count = random.between(least, most);
      for (int& n : m.colours) n = choice[random.between(0, static_cast<std::int32_t>(choice.size()) - 1)];
      m.by_pairs = random.between(0, 1) == 1;
    }
  std::vector<int> drawn(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const Mix& m = mix[x / CELL_SIZE][y / CELL_SIZE];
      const std::size_t at = static_cast<std::size_t>(y) * SCREEN_WIDTH + x;
      // In a paired cell an odd x repeats its left neighbour: x = 5 takes the colour of x = 4. An
      // odd x is never the first of its row, so at - 1 stays within the row.
      drawn[at] = m.by_pairs && x % 2 == 1 ? drawn[at - 1] : m.colours[random.between(0, m.count - 1)];
    }
  return linear_from_pixels(
      [&drawn](int x, int y) { return palette_triple(drawn[static_cast<std::size_t>(y) * SCREEN_WIDTH + x]); });
}

LinearImage gradient_picture() { return linear_from_picture(*picture_gradient()); }
