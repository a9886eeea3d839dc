// The fast search against the plain definitions (try_cell, assign_cell_colours,
// search_global_colours), bit for bit: errors and totals as doubles, carries,
// bitmap and colour bytes, preview pixels, progress lines and winners. Every
// test runs on each kernel set this processor has. Inputs are seeded; the
// seed is in every failure message, and TESSERA_TEST_SEED replaces it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_distance.h"
#include "colour/palette.h"
#include "reference/colour_search.h"
#include "kernels/fast_kernels.h"
#include "reference/fast_search_in_order.h"
#include "screen/preview.h"
#include "search/fast_search.h"
#include "reference/try_cell.h"
#include "support/screen_fixtures.h"
#include "support/search_fixtures.h"
#include "support/test_text.h"

// Test names and messages show a kernel set by its name.
void PrintTo(const KernelSet* kernels, std::ostream* out) { *out << kernels->name; }

namespace {

constexpr double TWO_TO_53 = 9007199254740992.0;




// A double's bit pattern. Not std::bit_cast, which the C++ library of the
// WebAssembly build that runs these tests too does not have yet.
std::uint64_t bits_of(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// The bit pattern too: "equal" doubles may still differ in a last bit.
std::string describe_double(double d) {
  std::ostringstream text;
  text << std::setprecision(17) << d << " (bits 0x" << std::hex << bits_of(d) << ")";
  return text.str();
}

testing::AssertionResult same_double(const char* what, double expected, double actual) {
  if (bits_of(expected) == bits_of(actual))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << what << ": expected " << describe_double(expected) << ", got "
                                     << describe_double(actual);
}

std::string describe_rgb(const Rgb8& rgb) {
  std::ostringstream text;
  text << '(' << int{rgb[0]} << ", " << int{rgb[1]} << ", " << int{rgb[2]} << ')';
  return text.str();
}

std::string describe_carry(const ColumnCarry& carry) {
  std::ostringstream text;
  for (int k = 0; k < CELL_SIZE; ++k)
    text << (k ? " " : "") << '(' << carry[k][0] << ',' << carry[k][1] << ',' << carry[k][2] << ')';
  return text.str();
}



// ---------------------------------------------------------------------------
// Cells built to meet every rule of the choice: exact palette colours, exact
// ties between two candidates (the earlier must win), clamping at both ends.

// A target at the same distance from two palette colours.
struct TiePoint {
  int a, b;
  LinearTriple point;
};

// Points on the plane of equal distance from a and b near their midpoint:
// two channels stepped around it, the third solved for where it comes out
// whole. d(v, b) - d(v, a) = sum w (b - a)(2v - a - b).
const std::vector<TiePoint>& hires_tie_points() {
  static const std::vector<TiePoint> points = [] {
    constexpr int REACH = 100;
    constexpr int KEPT_PER_PAIR = 4;
    const std::int64_t w[CHANNELS] = {WEIGHT_RED, WEIGHT_GREEN, WEIGHT_BLUE};
    std::vector<TiePoint> found;
    for (int a = 0; a < COLOUR_COUNT; ++a)
      for (int b = a + 1; b < COLOUR_COUNT; ++b) {
        const auto& pa = palette_linear[a];
        const auto& pb = palette_linear[b];
        int kept = 0;
        for (int solved = 0; solved < CHANNELS && kept < KEPT_PER_PAIR; ++solved) {
          const int s1 = (solved + 1) % CHANNELS;
          const int s2 = (solved + 2) % CHANNELS;
          const std::int64_t step = w[solved] * (pb[solved] - pa[solved]);
          if (step == 0) continue;
          for (int d1 = -REACH; d1 <= REACH && kept < KEPT_PER_PAIR; ++d1)
            for (int d2 = -REACH; d2 <= REACH && kept < KEPT_PER_PAIR; ++d2) {
              LinearTriple v{};
              v[s1] = (pa[s1] + pb[s1]) / 2 + d1;
              v[s2] = (pa[s2] + pb[s2]) / 2 + d2;
              std::int64_t rest = 0;
              for (const int ch : {s1, s2})
                rest += w[ch] * (pb[ch] - pa[ch]) * (2 * std::int64_t{v[ch]} - pa[ch] - pb[ch]);
              if (rest % step != 0) continue;
              const std::int64_t twice = -rest / step + pa[solved] + pb[solved];
              if (twice % 2 != 0) continue;
              v[solved] = static_cast<std::int32_t>(twice / 2);
              bool in_range = true;
              for (int ch = 0; ch < CHANNELS; ++ch) in_range = in_range && v[ch] >= 0 && v[ch] <= LINEAR_MAX;
              if (!in_range || colour_distance(v.data(), pa.data()) != colour_distance(v.data(), pb.data()))
                continue;
              found.push_back({a, b, v});
              ++kept;
            }
        }
      }
    return found;
  }();
  return points;
}

enum CellKind {
  CELL_ZERO,
  CELL_FULL,
  CELL_NOISE,
  CELL_NEAR_EXTREMES,
  CELL_FLAT_PALETTE,
  CELL_PALETTE_PIXELS,  // each pixel one of 2-4 palette colours
  CELL_PALETTE_PAIRS,   // each double-wide pixel two of them: a tie between the two
  CELL_BLACK_WHITE_PAIRS,
  CELL_TIE_POINTS,  // pixels equidistant from two palette colours, among those colours
  CELL_NEAR_PALETTE,
  CELL_KIND_COUNT
};

constexpr const char* CELL_KIND_NAMES[CELL_KIND_COUNT] = {
    "zero",           "full",          "noise",             "near extremes", "flat palette colour",
    "palette pixels", "palette pairs", "black/white pairs", "tie points",    "near palette colours"};

struct MixedPicture {
  LinearImage picture;
  CellKind kind[SCREEN_COLUMNS][SCREEN_ROWS];
  std::vector<int> colours[SCREEN_COLUMNS][SCREEN_ROWS];  // the palette colours a cell is made of
};


// Every cell of the screen one of the kinds above, drawn at random.
MixedPicture mixed_picture(std::uint32_t seed) {
  const std::vector<TiePoint>& ties = hires_tie_points();
  SeededRandom random(seed);
  MixedPicture mixed;
  std::vector<LinearTriple> pixels(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
  auto pixel = [&pixels](int x, int y) -> LinearTriple& {
    return pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + x];
  };
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const CellKind kind = static_cast<CellKind>(random.between(0, CELL_KIND_COUNT - 1));
      mixed.kind[c][r] = kind;
      std::vector<int>& set = mixed.colours[c][r];
      const int set_size = kind == CELL_FLAT_PALETTE   ? 1
                           : kind == CELL_NEAR_PALETTE ? random.between(1, 3)
                                                       : random.between(2, 4);
      for (int i = 0; i < set_size; ++i) set.push_back(random.between(0, COLOUR_COUNT - 1));
      const TiePoint& tie = ties[random.between(0, static_cast<std::int32_t>(ties.size()) - 1)];
      if (kind == CELL_BLACK_WHITE_PAIRS) set = {0, 1};
      if (kind == CELL_TIE_POINTS) set = {tie.a, tie.b};
      if (kind == CELL_ZERO || kind == CELL_FULL || kind == CELL_NOISE || kind == CELL_NEAR_EXTREMES) set.clear();
      for (int row = 0; row < CELL_SIZE; ++row) {
        const bool swap_row = random.between(0, 1) == 1;
        for (int k = 0; k < CELL_SIZE; ++k) {
          LinearTriple& v = pixel(CELL_SIZE * c + k, CELL_SIZE * r + row);
          const int any = set.empty() ? 0 : set[random.between(0, static_cast<std::int32_t>(set.size()) - 1)];
          switch (kind) {
            case CELL_ZERO: v = {0, 0, 0}; break;
            case CELL_FULL: v = {LINEAR_MAX, LINEAR_MAX, LINEAR_MAX}; break;
            case CELL_NOISE: for (auto& s : v) s = random.between(0, LINEAR_MAX); break;
            case CELL_NEAR_EXTREMES:
              for (auto& s : v)
                s = random.between(0, 1) ? random.between(0, 200) : random.between(LINEAR_MAX - 200, LINEAR_MAX);
              break;
            case CELL_FLAT_PALETTE: v = palette_triple(set[0]); break;
            case CELL_PALETTE_PIXELS: v = palette_triple(any); break;
            case CELL_PALETTE_PAIRS:
              // The right pixel of a pair repeats the colour drawn for the left one or draws its own.
              v = k % 2 == 1 && random.between(0, 2) == 0 ? pixel(CELL_SIZE * c + k - 1, CELL_SIZE * r + row)
                                                          : palette_triple(any);
              break;
            case CELL_BLACK_WHITE_PAIRS: v = palette_triple((k % 2 == 1) != swap_row ? 1 : 0); break;
            case CELL_TIE_POINTS: v = random.between(0, 1) ? tie.point : palette_triple(any); break;
            case CELL_NEAR_PALETTE:
              v = palette_triple(any);
              for (auto& s : v) s = std::min(LINEAR_MAX, std::max(0, s + random.between(-3, 3)));
              break;
            case CELL_KIND_COUNT: break;
          }
        }
      }
    }
  mixed.picture = linear_from([&pixel](int x, int y, int ch) { return pixel(x, y)[ch]; });
  return mixed;
}

struct CellCase {
  int column, row;  // of the cell
  int trial;
  int bck, colour_byte, brd, aux;
  ColumnCarry carry;
};

std::string describe_case(const CellCase& k, const MixedPicture* mixed) {
  std::ostringstream text;
  text << "cell (" << k.column << ", " << k.row << ")";
  if (mixed != nullptr) text << " [" << CELL_KIND_NAMES[mixed->kind[k.column][k.row]] << "]";
  text << " trial=" << k.trial << " bck=" << k.bck << " colour byte=" << k.colour_byte << " brd=" << k.brd
       << " aux=" << k.aux << " carry " << describe_carry(k.carry);
  return text.str();
}

ColumnCarry random_carry(SeededRandom& random) {
  switch (random.between(0, 5)) {
    case 0: return carry_filled(0);
    case 1: return carry_random(random, -300, 300);
    case 2: {  // only the extremes
      ColumnCarry carry;
      for (auto& entry : carry)
        for (auto& value : entry) value = random.between(0, 1) ? LINEAR_MAX : -LINEAR_MAX;
      return carry;
    }
    default: return carry_random(random, -LINEAR_MAX, LINEAR_MAX);
  }
}

// A case on a random cell, its colours often taken from the cell's own and
// often made to coincide, where the order of the candidates decides ties.
CellCase random_cell_case(SeededRandom& random, const MixedPicture& mixed) {
  CellCase k;
  k.column = random.between(0, SCREEN_COLUMNS - 1);
  k.row = random.between(0, SCREEN_ROWS - 1);
  const std::vector<int>& own = mixed.colours[k.column][k.row];
  auto pick = [&](int limit) {
    if (!own.empty() && random.between(0, 3) != 0) {
      const int n = own[random.between(0, static_cast<std::int32_t>(own.size()) - 1)];
      if (n < limit) return n;
    }
    return static_cast<int>(random.between(0, limit - 1));
  };
  k.bck = pick(COLOUR_COUNT);
  int character = pick(8);
  k.brd = pick(BORDER_COLOUR_COUNT);  // the program never tries another border colour
  k.aux = pick(COLOUR_COUNT);
  switch (random.between(0, 9)) {
    // brd equal to aux or bck: brd takes theirs where it lies in brd's range,
    // else gives them its own.
    case 0:
      if (k.aux < BORDER_COLOUR_COUNT) k.brd = k.aux;
      else k.aux = k.brd;
      break;
    case 1: k.aux = k.bck; break;
    case 2: k.brd = character; break;
    case 3: k.bck = character; break;
    case 4:
      if (k.bck < BORDER_COLOUR_COUNT) k.brd = k.bck;
      else k.bck = k.brd;
      break;
    case 5: k.bck = k.brd = k.aux = character; break;
    default: break;
  }
  k.colour_byte = character | (random.between(0, 1) ? MULTICOLOUR_BIT : 0);
  const int trials[] = {0, 0, 1, 2, 0, 1, -7, 1000};
  k.trial = trials[random.between(0, 7)];
  k.carry = random_carry(random);
  return k;
}

// What one call leaves: its error, the carry, the cell's bitmap bytes and pixels.
struct CellOutcome {
  double error;
  ColumnCarry carry;
  std::array<std::uint8_t, CELL_SIZE> bitmap;
  std::array<std::array<Rgb8, CELL_SIZE>, CELL_SIZE> pixels;  // [row][pixel]
};

CellOutcome cell_outcome(const ScreenFixture& f, const CellCase& k, double error, const ColumnCarry& carry) {
  CellOutcome out{error, carry, {}, {}};
  for (int row = 0; row < CELL_SIZE; ++row) {
    out.bitmap[row] = bitmap_byte(*f.screen, k.column, CELL_SIZE * k.row + row);
    for (int p = 0; p < CELL_SIZE; ++p)
      out.pixels[row][p] = preview_pixel(*f.preview, CELL_SIZE * k.column + p, CELL_SIZE * k.row + row);
  }
  return out;
}

testing::AssertionResult same_outcome(const CellOutcome& expected, const CellOutcome& actual) {
  if (testing::AssertionResult r = same_double("cell error", expected.error, actual.error); !r) return r;
  for (int p = 0; p < CELL_SIZE; ++p)
    for (int ch = 0; ch < CHANNELS; ++ch)
      if (expected.carry[p][ch] != actual.carry[p][ch])
        return testing::AssertionFailure() << "carry of pixel column " << p << ", channel " << ch << ": expected "
                                           << expected.carry[p][ch] << ", got " << actual.carry[p][ch];
  for (int row = 0; row < CELL_SIZE; ++row)
    if (expected.bitmap[row] != actual.bitmap[row])
      return testing::AssertionFailure() << "bitmap byte of cell row " << row << ": expected "
                                         << int{expected.bitmap[row]} << ", got " << int{actual.bitmap[row]};
  for (int row = 0; row < CELL_SIZE; ++row)
    for (int p = 0; p < CELL_SIZE; ++p)
      if (expected.pixels[row][p] != actual.pixels[row][p])
        return testing::AssertionFailure()
               << "preview pixel " << p << " of cell row " << row << ": expected "
               << describe_rgb(expected.pixels[row][p]) << ", got " << describe_rgb(actual.pixels[row][p]);
  return testing::AssertionSuccess();
}

// Both sides of one cell case: the plain trial on `plain`, the fast one on
// `fast`, each from its own copy of the carry.
testing::AssertionResult cell_case_agrees(FastSearch& search, ScreenFixture& plain, ScreenFixture& fast,
                                          const CellCase& k) {
  const int x = CELL_SIZE * k.column;
  const int y = CELL_SIZE * k.row;
  ColumnCarry plain_carry = k.carry;
  const double plain_error = try_cell(*plain.screen, *plain.preview, plain.picture, plain_carry, x, y, k.trial,
                                      k.bck, k.colour_byte, k.brd, k.aux);
  ColumnCarry fast_carry = k.carry;
  const double fast_error = fast_try_cell(search, *fast.screen, *fast.preview, fast_carry, x, y, k.trial, k.bck,
                                          k.colour_byte, k.brd, k.aux);
  return same_outcome(cell_outcome(plain, k, plain_error, plain_carry),
                      cell_outcome(fast, k, fast_error, fast_carry));
}

class FastTryCell : public testing::TestWithParam<const KernelSet*> {};

TEST_P(FastTryCell, MatchesTryCellOnRandomCellsCarriesAndColours) {
  const std::uint32_t seed = test_seed(20240611);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  ASSERT_GE(hires_tie_points().size(), 20u);
  MixedPicture mixed = mixed_picture(seed);
  ScreenFixture plain(linear_copy(mixed.picture));
  ScreenFixture fast(linear_copy(mixed.picture));
  std::unique_ptr<FastSearch> search = prepared_search(*GetParam(), mixed.picture);
  ASSERT_NE(search, nullptr);
  SeededRandom random(seed ^ 0x5bd1e995u);
  int commits = 0;
  int multicolour = 0;
  for (int i = 0; i < 100000; ++i) {
    const CellCase k = random_cell_case(random, mixed);
    ASSERT_TRUE(cell_case_agrees(*search, plain, fast, k)) << "case " << i << ": " << describe_case(k, &mixed);
    commits += k.trial == 0;
    multicolour += (k.colour_byte & MULTICOLOUR_BIT) != 0;
  }
  // Nothing outside the cells was touched on either side.
  EXPECT_TRUE(same_screen(*plain.screen, *fast.screen));
  EXPECT_TRUE(same_preview(*plain.preview, *fast.preview));
  EXPECT_GT(commits, 1000);
  EXPECT_GT(multicolour, 1000);
}

// Every colour byte under every combination on cells that are 0 or 65535
// everywhere, from a zero carry and from carries at the extremes.
TEST_P(FastTryCell, MatchesTryCellOnConstantPicturesUnderEveryCombination) {
  const std::uint32_t seed = test_seed(77);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  SeededRandom random(seed);
  for (const std::int32_t value : {0, LINEAR_MAX}) {
    SCOPED_TRACE(testing::Message() << "picture " << value << " everywhere");
    ScreenFixture plain(linear_constant(value));
    ScreenFixture fast(linear_constant(value));
    std::unique_ptr<FastSearch> search = prepared_search(*GetParam(), plain.picture);
    ASSERT_NE(search, nullptr);
    const ColumnCarry carries[] = {carry_filled(0), carry_filled(LINEAR_MAX), carry_filled(-LINEAR_MAX),
                                   carry_random(random, -LINEAR_MAX, LINEAR_MAX)};
    for (const ColumnCarry& carry : carries)
      for (int bck = 0; bck < COLOUR_COUNT; ++bck)
        for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
          for (int aux = 0; aux < COLOUR_COUNT; ++aux)
            for (int m = 0; m < COLOUR_BYTE_COUNT; ++m) {
              const int column = random.between(0, SCREEN_COLUMNS - 1);
              const int row = random.between(0, SCREEN_ROWS - 1);
              const int trial = random.between(0, 1);
              const CellCase k{column, row, trial, bck, m, brd, aux, carry};
              ASSERT_TRUE(cell_case_agrees(*search, plain, fast, k)) << describe_case(k, nullptr);
            }
  }
}

// The worked examples of the cell trial, which pin the plain side as well.
TEST_P(FastTryCell, ReproducesTheWorkedExamples) {
  struct Example {
    const char* name;
    LinearFunction picture;  // inside the cell at column 5, row 10
    ColumnCarry carry;
    int bck, colour_byte, brd, aux;
    double error;
    std::array<std::uint8_t, CELL_SIZE> bitmap;
  };
  ColumnCarry clamp_carry;
  for (int k = 0; k < CELL_SIZE; ++k) clamp_carry[k].fill(k < 4 ? 1000 : -500);
  const LinearFunction grey = [](int, int, int) { return 30000; };
  const LinearFunction near_ends = [](int k, int, int) { return k < 4 ? 65000 : 100; };
  const LinearFunction black_white = [](int k, int, int) { return k % 2 ? LINEAR_MAX : 0; };
  const Example examples[] = {
      {"grey under black and white", grey, carry_filled(0), 0, 1, 0, 0, 23643151200000.0, {0, 255, 0, 255, 0, 255, 0, 255}},
      {"clamped at both ends", near_ends, clamp_carry, 1, 0, 0, 0, 165886000000.0, {15, 15, 15, 15, 15, 15, 15, 15}},
      {"black and white pairs tie", black_white, carry_filled(0), 0, 9, 0, 1, 137434759200000.0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  constexpr int COLUMN = 5;
  constexpr int ROW = 10;
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    const LinearImage picture = linear_from([&e](int x, int y, int ch) {
      const int k = x - CELL_SIZE * COLUMN;
      const int r = y - CELL_SIZE * ROW;
      return k >= 0 && k < CELL_SIZE && r >= 0 && r < CELL_SIZE ? e.picture(k, r, ch) : 0;
    });
    ScreenFixture plain(linear_copy(picture));
    ScreenFixture fast(linear_copy(picture));
    std::unique_ptr<FastSearch> search = prepared_search(*GetParam(), picture);
    ASSERT_NE(search, nullptr);
    const CellCase k{COLUMN, ROW, 0, e.bck, e.colour_byte, e.brd, e.aux, e.carry};
    ColumnCarry carry = e.carry;
    const double error = fast_try_cell(*search, *fast.screen, *fast.preview, carry, CELL_SIZE * COLUMN,
                                       CELL_SIZE * ROW, 0, e.bck, e.colour_byte, e.brd, e.aux);
    EXPECT_TRUE(same_double("cell error", e.error, error));
    EXPECT_EQ(cell_outcome(fast, k, error, carry).bitmap, e.bitmap);
    EXPECT_TRUE(cell_case_agrees(*search, plain, fast, k));
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastTryCell, testing::ValuesIn(available_kernel_sets()), kernel_name);

// ---------------------------------------------------------------------------
// The kernel's cell trial with a threshold: the plain error when that is
// below the threshold, otherwise ABANDONED, with nothing written to the carry.

CarryState carry_state_of(const ColumnCarry& carry) {
  CarryState state{};
  for (int k = 0; k < CELL_SIZE; ++k)
    for (int ch = 0; ch < CHANNELS; ++ch) state.v[row_index(ch, k)] = carry[k][ch];
  return state;
}

CarryState carry_state_filled(double value) {
  CarryState state;
  for (double& v : state.v) v = value;
  return state;
}

testing::AssertionResult same_state(const char* what, const CarryState& expected, const CarryState& actual) {
  for (int i = 0; i < ROW_VALUES; ++i)
    if (bits_of(expected.v[i]) != bits_of(actual.v[i]))
      return testing::AssertionFailure()
             << what << ", value " << i << " (channel " << i / (PARITIES * LANES) << ", pixel "
             << 2 * (i % LANES) + (i / LANES) % PARITIES << "): expected " << describe_double(expected.v[i])
             << ", got " << describe_double(actual.v[i]);
  return testing::AssertionSuccess();
}

testing::AssertionResult same_drawing(const CellDrawing& expected, const CellDrawing& actual) {
  for (int row = 0; row < CELL_SIZE; ++row) {
    if (expected.bitmap[row] != actual.bitmap[row])
      return testing::AssertionFailure() << "drawn bitmap byte of cell row " << row << ": expected "
                                         << int{expected.bitmap[row]} << ", got " << int{actual.bitmap[row]};
    for (int p = 0; p < CELL_SIZE; ++p)
      if (expected.colour[row][p] != actual.colour[row][p])
        return testing::AssertionFailure()
               << "drawn colour of pixel " << p << ", cell row " << row << ": expected "
               << int{expected.colour[row][p]} << ", got " << int{actual.colour[row][p]};
  }
  return testing::AssertionSuccess();
}

// What the plain trial drew in a cell, as the kernel records it: the bitmap
// bytes and the colour number of every pixel.
CellDrawing plain_drawing(ScreenImage& screen, const CellCase& k) {
  screen.bytes[colour_offset(k.column, k.row)] = static_cast<std::uint8_t>(k.colour_byte);
  CellDrawing drawing{};
  for (int row = 0; row < CELL_SIZE; ++row) {
    const int y = CELL_SIZE * k.row + row;
    drawing.bitmap[row] = bitmap_byte(screen, k.column, y);
    for (int p = 0; p < CELL_SIZE; ++p)
      drawing.colour[row][p] =
          static_cast<std::uint8_t>(decode_screen_pixel(screen, CELL_SIZE * k.column + p, y, {k.bck, k.brd, k.aux}));
  }
  return drawing;
}

// Thresholds around an error e, on both sides of the rule "e < threshold".
double random_threshold(SeededRandom& random, double e) {
  const double part_way = e * random.between(0, 1000) / 1000.0;
  const double above = e + random.between(0, 1 << 30);
  const double choices[] = {e, e + 1, e - 1, std::nextafter(e, ABANDONED), 0.0, ABANDONED, part_way, above,
                            std::floor(e / 2)};
  return choices[random.between(0, 8)];
}

class FastCellTrialKernel : public testing::TestWithParam<const KernelSet*> {};

TEST_P(FastCellTrialKernel, GivesUpExactlyWhenTheErrorReachesTheThreshold) {
  const std::uint32_t seed = test_seed(4242);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  MixedPicture mixed = mixed_picture(seed);
  ScreenFixture plain(linear_copy(mixed.picture));
  std::unique_ptr<FastSearch> search = prepared_search(*GetParam(), mixed.picture);
  ASSERT_NE(search, nullptr);
  SeededRandom random(seed * 2654435761u);
  int abandoned = 0;
  int finished = 0;
  for (int i = 0; i < 20000; ++i) {
    const CellCase k = random_cell_case(random, mixed);
    ColumnCarry plain_carry = k.carry;
    const double e = try_cell(*plain.screen, *plain.preview, plain.picture, plain_carry, CELL_SIZE * k.column,
                              CELL_SIZE * k.row, 0, k.bck, k.colour_byte, k.brd, k.aux);
    const double threshold = random_threshold(random, e);
    const CarryState sentinel = carry_state_filled(-12345.0);
    CarryState out = sentinel;
    CellDrawing drawing{};
    const bool draw = random.between(0, 1) == 1;
    const double got = GetParam()->cell_trial(&search->picture->full->rows[k.column][CELL_SIZE * k.row],
                                              carry_state_of(k.carry), out, search->memory.palette, k.bck, k.colour_byte,
                                              k.brd, k.aux, threshold, draw ? &drawing : nullptr);
    SCOPED_TRACE(testing::Message() << "case " << i << ": " << describe_case(k, &mixed) << " threshold "
                                    << describe_double(threshold) << (draw ? " drawing" : ""));
    if (e < threshold) {
      ++finished;
      ASSERT_TRUE(same_double("cell error", e, got));
      ASSERT_TRUE(same_state("carry out", carry_state_of(plain_carry), out));
      if (draw) {
        ASSERT_TRUE(same_drawing(plain_drawing(*plain.screen, k), drawing));
      }
    } else {
      ++abandoned;
      ASSERT_TRUE(same_double("given-up trial", ABANDONED, got));
      ASSERT_TRUE(same_state("carry out of a given-up trial", sentinel, out));
    }
  }
  EXPECT_GT(abandoned, 2000);
  EXPECT_GT(finished, 2000);
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastCellTrialKernel, testing::ValuesIn(available_kernel_sets()), kernel_name);

// The two kernel sets side by side on the same rows, carries and thresholds,
// away from any picture: the same result, ABANDONED or the same error, and
// for a finished trial the same carry and drawing.
TEST(FastKernelSets, ScalarAndAvx2AgreeOnThresholdedTrials) {
  const KernelSet* avx2 = avx2_kernels();
  if (avx2 == nullptr) GTEST_SKIP() << "no AVX2 kernels in this build or on this processor";
  const KernelSet& scalar = scalar_kernels();
  const PaletteTerms palette = palette_terms_from_linear();
  const std::uint32_t seed = test_seed(1312);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  SeededRandom random(seed);
  int abandoned = 0;
  int finished = 0;
  for (int i = 0; i < 20000; ++i) {
    CellRowValues rows[CELL_SIZE];
    const int style = random.between(0, 2);
    for (CellRowValues& row : rows)
      for (double& v : row.v)
        v = style == 0   ? random.between(0, LINEAR_MAX)
            : style == 1 ? (random.between(0, 1) ? LINEAR_MAX : 0)
                         : palette_linear[random.between(0, COLOUR_COUNT - 1)][random.between(0, CHANNELS - 1)];
    const CarryState carry = carry_state_of(random_carry(random));
    // brd as the program tries it, 0-7; bck and aux often equal to it.
    const int brd = random.between(0, BORDER_COLOUR_COUNT - 1);
    const int bck = random.between(0, 1) ? random.between(0, COLOUR_COUNT - 1) : brd;
    const int colour_byte = random.between(0, COLOUR_BYTE_COUNT - 1);
    const int aux = random.between(0, 1) ? random.between(0, COLOUR_COUNT - 1) : brd;
    CarryState unbounded_out;
    const double e =
        scalar.cell_trial(rows, carry, unbounded_out, palette, bck, colour_byte, brd, aux, ABANDONED, nullptr);
    const double threshold = random_threshold(random, e);
    SCOPED_TRACE(testing::Message() << "case " << i << ": bck=" << bck << " colour byte=" << colour_byte << " brd="
                                    << brd << " aux=" << aux << " threshold " << describe_double(threshold));
    const CarryState sentinel = carry_state_filled(-7.0);
    CarryState scalar_out = sentinel;
    CarryState avx2_out = sentinel;
    CellDrawing scalar_drawing{};
    CellDrawing avx2_drawing{};
    const double s = scalar.cell_trial(rows, carry, scalar_out, palette, bck, colour_byte, brd, aux, threshold,
                                       &scalar_drawing);
    const double a =
        avx2->cell_trial(rows, carry, avx2_out, palette, bck, colour_byte, brd, aux, threshold, &avx2_drawing);
    ASSERT_TRUE(same_double("avx2 against scalar", s, a));
    ASSERT_TRUE(same_state("avx2 carry against scalar", scalar_out, avx2_out));
    if (s == ABANDONED) {
      ++abandoned;
    } else {
      ++finished;
      ASSERT_TRUE(same_drawing(scalar_drawing, avx2_drawing));
    }
  }
  EXPECT_GT(abandoned, 2000);
  EXPECT_GT(finished, 2000);
}

// ---------------------------------------------------------------------------
// Whole screens under one combination.



// Combinations whose colours coincide, where only the order of the
// candidates decides, and the corners of the ranges.
std::vector<Combination> edge_combinations() {
  return {{0, 0, 0}, {15, 7, 15}, {1, 1, 1}, {7, 7, 7},  {0, 0, 1},   {0, 1, 0}, {2, 5, 5},
          {6, 3, 6}, {4, 4, 9},   {9, 2, 9}, {1, 0, 15}, {12, 7, 12}, {0, 7, 1}};
}

std::vector<Combination> combinations_with_random(SeededRandom& random, int count) {
  std::vector<Combination> list = edge_combinations();
  for (int i = 0; i < count; ++i)
    list.push_back({static_cast<int>(random.between(0, COLOUR_COUNT - 1)),
                    static_cast<int>(random.between(0, BORDER_COLOUR_COUNT - 1)),
                    static_cast<int>(random.between(0, COLOUR_COUNT - 1))});
  return list;
}

// Fewer for flat pictures, where most cells are alike.
std::vector<Combination> flat_combinations(SeededRandom& random) {
  std::vector<Combination> list = {{0, 0, 0}, {1, 1, 1}, {2, 5, 5}, {6, 3, 6}, {4, 4, 9}, {15, 7, 15}};
  list.push_back({static_cast<int>(random.between(0, COLOUR_COUNT - 1)),
                  static_cast<int>(random.between(0, BORDER_COLOUR_COUNT - 1)),
                  static_cast<int>(random.between(0, COLOUR_COUNT - 1))});
  return list;
}

std::string describe_order(const int (&order)[SCREEN_COLUMNS]) {
  std::ostringstream text;
  for (int i = 0; i < SCREEN_COLUMNS; ++i) text << (i ? "," : "") << order[i];
  return text.str();
}

// fast_combo_total on both sides of its rule: the total when it is below
// the bound, ABANDONED when it is not, with the strips in their own order or
// in a random one (which may change how soon, never what). Every bound, or
// (where time is short) the two next to the total and one other.
testing::AssertionResult combo_total_keeps_its_bound(FastSearch& search, const Combination& c, double total,
                                                     SeededRandom& random, bool every_bound = true) {
  const double all[] = {total,
                        std::nextafter(total, ABANDONED),
                        SCREEN_ERROR_BOUND,
                        total + 1,
                        std::nextafter(total, -ABANDONED),
                        total - 1,
                        std::floor(total / 2),
                        std::floor(total * random.between(1, 999) / 1000.0),
                        total + random.between(1, 1 << 20),
                        0.0};
  constexpr int COUNT = sizeof all / sizeof all[0];
  std::vector<double> bounds(all, all + (every_bound ? COUNT : 2));
  if (!every_bound) bounds.push_back(all[random.between(2, COUNT - 1)]);
  for (const double bound : bounds) {
    const bool shuffled = random.between(0, 1) == 1;
    if (shuffled)
      for (int i = SCREEN_COLUMNS - 1; i > 0; --i)
        std::swap(search.memory.strip_order[i], search.memory.strip_order[random.between(0, i)]);
    const double expected = total < bound ? total : ABANDONED;
    const double got = fast_combo_total(search, c, bound);
    if (testing::AssertionResult r = same_double("fast_combo_total", expected, got); !r)
      return r << " under bound " << describe_double(bound) << " (total " << describe_double(total)
               << ", strips in order " << describe_order(search.memory.strip_order) << ")";
  }
  return testing::AssertionSuccess();
}

// Each combination through assign_cell_colours and fast_assign_cell_colours
// (on screens filled differently, so a byte one side left unwritten shows),
// then through fast_combo_total under bounds around the total, on the strip
// picture and on the compact strips. Calls on the fast side follow one
// another on one search, whose memory of each cell's last winner must not
// change any result.
void expect_fast_assign_matches(const KernelSet& kernels, const LinearImage& picture,
                                const std::vector<Combination>& combinations, SeededRandom& random,
                                std::vector<double>* totals = nullptr) {
  ScreenFixture plain(linear_copy(picture), 0xA5, 0x5A);
  ScreenFixture fast(linear_copy(picture), 0x3C, 0xC3);
  std::unique_ptr<FastSearch> search = prepared_search(kernels, picture);
  std::unique_ptr<FastSearch> compact = prepared_compact_search(kernels, picture);
  ASSERT_NE(search, nullptr);
  ASSERT_NE(compact, nullptr);
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    const Combination& c = combinations[i];
    SCOPED_TRACE(testing::Message() << "combination " << i << ": " << describe_combination(c));
    const double plain_total =
        assign_cell_colours(*plain.screen, *plain.preview, plain.picture, c.bck, c.brd, c.aux);
    if (totals != nullptr) totals->push_back(plain_total);
    if (random.between(0, 1) == 1) fast_combo_total(*search, c, std::floor(plain_total / 3));
    const double fast_total = fast_assign_cell_colours(*search, *fast.screen, c);
    ASSERT_TRUE(same_double("total", plain_total, fast_total));
    ASSERT_TRUE(same_screen(*plain.screen, *fast.screen));
    // The fast path draws no preview as it goes: the one drawn from its
    // screen is the literal search's own drawing.
    draw_preview(*fast.screen, c, *fast.preview);
    ASSERT_TRUE(same_preview(*plain.preview, *fast.preview));
    ASSERT_TRUE(combo_total_keeps_its_bound(*search, c, plain_total, random, i < 3));
    SCOPED_TRACE("compact strips");
    ASSERT_TRUE(combo_total_keeps_its_bound(*compact, c, plain_total, random, i < 3));
  }
}


// Each cell one palette colour throughout.
LinearImage palette_cells_picture(std::uint32_t seed) {
  SeededRandom random(seed);
  int colour[SCREEN_COLUMNS][SCREEN_ROWS];
  for (auto& column : colour)
    for (int& n : column) n = random.between(0, COLOUR_COUNT - 1);
  return linear_from_pixels(
      [&colour](int x, int y) { return palette_triple(colour[x / CELL_SIZE][y / CELL_SIZE]); });
}




class FastAssignCellColours : public testing::TestWithParam<const KernelSet*> {};

// Pictures of different make, each with its own seed, under the edge
// combinations and some drawn at random.
TEST_P(FastAssignCellColours, MatchesOnEachPicture) {
  struct Case {
    const char* name;
    std::uint32_t seed;
    std::function<LinearImage(std::uint32_t seed)> picture;
    int random_combinations;
  };
  const Case cases[] = {
      {"noise", 501, [](std::uint32_t seed) { return linear_random(seed); }, 20},
      {"each cell one palette colour", 503, palette_cells_picture, 7},
      {"cells mixing palette colours", 504, [](std::uint32_t seed) { return palette_mix_picture(seed); }, 7},
      {"gradients", 505, [](std::uint32_t) { return gradient_picture(); }, 7},
      {"the mixed-cell picture", 506, [](std::uint32_t seed) { return mixed_picture(seed).picture; }, 2},
  };
  for (const Case& c : cases) {
    const std::uint32_t seed = test_seed(c.seed);
    SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
    SeededRandom random(seed);
    expect_fast_assign_matches(*GetParam(), c.picture(seed), combinations_with_random(random, c.random_combinations),
                               random);
  }
}

TEST_P(FastAssignCellColours, MatchesOnFlatPictures) {
  const std::uint32_t seed = test_seed(502);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  SeededRandom random(seed);
  struct Flat {
    const char* name;
    LinearImage picture;
  };
  Flat flats[] = {{"0 everywhere", linear_constant(0)},
                  {"65535 everywhere", linear_constant(LINEAR_MAX)},
                  {"grey 30000", linear_constant(30000)},
                  {"palette colour 10", linear_of_colour(10)}};
  for (const Flat& flat : flats) {
    SCOPED_TRACE(flat.name);
    expect_fast_assign_matches(*GetParam(), flat.picture, flat_combinations(random), random);
  }
}

// Cells mixing bck, brd and aux: where they do so in double-wide pixels, the
// byte whose character colour is brd draws them exactly, with the codes of
// the character colour where brd's colour is drawn. With brd 0 it is the
// lowest multicolour byte, and no hires byte draws three colours.
TEST_P(FastAssignCellColours, MatchesWhereTheCharacterColourIsBrd) {
  const std::uint32_t seed = test_seed(507);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  SeededRandom random(seed);
  const Combination combination{9, 0, 5};
  const LinearImage picture = palette_mix_picture(seed, {combination.bck, combination.brd, combination.aux}, 3, 3);
  ScreenFixture plain(linear_copy(picture), 0, 0);
  assign_cell_colours(*plain.screen, *plain.preview, plain.picture, combination.bck, combination.brd, combination.aux);
  int won_by_brd_byte = 0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r)
      won_by_brd_byte += plain.screen->bytes[colour_offset(c, r)] == MULTICOLOUR_BIT + combination.brd ? 1 : 0;
  ASSERT_GT(won_by_brd_byte, 0) << "the picture no longer makes that byte win";
  expect_fast_assign_matches(*GetParam(), picture, {combination, {9, 0, 0}, {5, 0, 9}, {0, 5, 9}}, random);
}

// Where brd and aux tie, the byte whose character colour is aux draws other
// colours than the multicolour base; elsewhere it draws the base.
TEST_P(FastAssignCellColours, MatchesWhereBrdAndAuxTie) {
  const std::uint32_t seed = test_seed(508);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  SeededRandom random(seed);
  expect_fast_assign_matches(*GetParam(), split_pairs_picture(seed),
                             {{SPLIT_BLUE, SPLIT_RED, SPLIT_GREEN},
                              {SPLIT_BLUE, SPLIT_GREEN, SPLIT_RED},
                              {0, SPLIT_RED, SPLIT_GREEN},
                              {SPLIT_RED, SPLIT_BLUE, SPLIT_GREEN}},
                             random);
}

// The cell errors of one combination by the definition itself: per cell the
// least trial error, lowest colour byte first, then its commit.
std::vector<double> plain_cell_errors(const LinearImage& picture, const Combination& c) {
  ScreenFixture f(linear_copy(picture));
  std::vector<double> errors;
  for (int column = 0; column < SCREEN_COLUMNS; ++column) {
    ColumnCarry carry = carry_filled(0);
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      double best = CELL_ERROR_BOUND;
      int winner = 0;
      for (int m = 0; m < COLOUR_BYTE_COUNT; ++m) {
        const double e = try_cell(*f.screen, *f.preview, f.picture, carry, CELL_SIZE * column, CELL_SIZE * r, 1,
                                  c.bck, m, c.brd, c.aux);
        if (best > e) {
          best = e;
          winner = m;
        }
      }
      errors.push_back(try_cell(*f.screen, *f.preview, f.picture, carry, CELL_SIZE * column, CELL_SIZE * r, 0,
                                c.bck, winner, c.brd, c.aux));
    }
  }
  return errors;
}

// Busy 8-bit noise: every total passes 2^53, where the sum rounds and only
// the cells' own order of adding gives the plain total.
TEST_P(FastAssignCellColours, MatchesWhereTheTotalPassesTwoToThe53) {
  const std::uint32_t seed = test_seed(3);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  SeededRandom random(seed);
  const LinearImage picture = linear_from_picture(*picture_random(seed));
  const std::vector<Combination> combinations = combinations_with_random(random, 0);
  std::vector<double> totals;
  expect_fast_assign_matches(*GetParam(), picture, combinations, random, &totals);
  ASSERT_EQ(totals.size(), combinations.size());
  for (std::size_t i = 0; i < totals.size(); ++i)
    EXPECT_GT(totals[i], TWO_TO_53) << describe_combination(combinations[i]);

  // The rounding shows: the exact sum of the cell errors is not the total.
  const Combination shown{6, 3, 10};
  const std::vector<double> errors = plain_cell_errors(picture, shown);
  double in_order = 0.0;
  std::int64_t exact = 0;
  for (const double e : errors) {
    in_order += e;
    exact += static_cast<std::int64_t>(e);
  }
  ASSERT_NE(static_cast<double>(exact), in_order) << "the picture no longer makes the rounding show";
  std::unique_ptr<FastSearch> search = prepared_search(*GetParam(), picture);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(same_double("total in the cells' order", in_order,
                          fast_combo_total(*search, {shown.bck, shown.brd, shown.aux}, SCREEN_ERROR_BOUND)));
  EXPECT_TRUE(combo_total_keeps_its_bound(*search, shown, in_order, random));
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastAssignCellColours, testing::ValuesIn(available_kernel_sets()), kernel_name);

// Whether brd and aux scored alike somewhere decides if the combination with
// the two swapped may be skipped, so a tie must be seen wherever it happens,
// also in a trial at rows that the base draws with other targets. The
// picture is black but for the first two double-wide pixels of the top left
// cell, under bck black, brd red and aux green; red beside green ties the
// two. Below a yellow pair, which leaves no carry to the trial with character
// colour yellow, it ties them in that trial only: the base and the other
// trials reach it with the carry of a miss.
class FastComboTotalTies : public testing::TestWithParam<const KernelSet*> {};

TEST_P(FastComboTotalTies, AreSeenInTheBaseAndInTrials) {
  constexpr int BLACK = 0;
  constexpr int RED = 2;
  constexpr int GREEN = 5;
  constexpr int YELLOW = 7;
  ASSERT_NE(colour_distance(palette_triple(BLACK).data(), palette_triple(RED).data()),
            colour_distance(palette_triple(BLACK).data(), palette_triple(GREEN).data()))
      << "black must not tie red and green";
  struct Case {
    const char* name;
    int pixel[2][2];  // [row][x] of the top left double-wide pixels
    bool ties;
  };
  const Case cases[] = {{"red beside green on top", {{RED, GREEN}, {BLACK, BLACK}}, true},
                        {"red beside green below yellow", {{YELLOW, YELLOW}, {RED, GREEN}}, true},
                        {"red below yellow", {{YELLOW, YELLOW}, {RED, RED}}, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LinearImage picture = linear_from_pixels(
        [&k](int x, int y) { return palette_triple(x < 2 && y < 2 ? k.pixel[y][x] : BLACK); });
    std::unique_ptr<FastSearch> search = prepared_search(*GetParam(), picture);
    std::unique_ptr<FastSearch> compact = prepared_compact_search(*GetParam(), picture);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(compact, nullptr);
    fast_combo_total(*search, {BLACK, RED, GREEN}, SCREEN_ERROR_BOUND);
    EXPECT_EQ(search->memory.brd_aux_ties, k.ties);
    fast_combo_total(*compact, {BLACK, RED, GREEN}, SCREEN_ERROR_BOUND);
    EXPECT_EQ(compact->memory.brd_aux_ties, k.ties) << "on the compact strips";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastComboTotalTies, testing::ValuesIn(available_kernel_sets()), kernel_name);


}  // namespace
