// The choosing step of the search over a sequence of frames, on made-up
// totals: the ledger over sums, with each frame measured against what the
// best sum leaves, against the plain way (every frame's total of every
// combination, summed, the first strict minimum in loop order). The totals
// keep the structure the skips rest on: equivalent combinations score alike
// in every frame, and swapped border and auxiliary colours alike unless the
// frame flags a tie between them.

#include <gtest/gtest.h>

#include "support/test_text.h"

#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "sequence/shared_search.h"
#include "search/search_ledger.h"

namespace {

int code_of(int bck, int brd, int aux) { return (bck * BORDER_COLOUR_COUNT + brd) * COLOUR_COUNT + aux; }
int code_of(const GlobalColours& c) { return code_of(c.bck, c.brd, c.aux); }

struct Frames {
  std::vector<std::vector<double>> total;  // [frame][code]
  std::vector<std::vector<bool>> ties;     // [frame][code]: brd and aux tie somewhere
};

// The swap pair's earlier member names both, so that they score alike.
int shared_key(int bck, int brd, int aux) {
  if (aux < BORDER_COLOUR_COUNT && brd != bck && aux != bck && brd > aux) std::swap(brd, aux);
  return bck * EQUIVALENCE_CLASSES + equivalence_class(bck, brd, aux);
}

// Totals drawn per key from [base, base + spread): a small spread gives many
// equal sums.
Frames random_frames(int count, unsigned seed, double base, int spread) {
  std::mt19937 random(seed);
  Frames frames;
  for (int f = 0; f < count; ++f) {
    std::vector<double> by_key(COLOUR_COUNT * EQUIVALENCE_CLASSES);
    for (double& v : by_key) v = base + static_cast<double>(random() % static_cast<unsigned>(spread));
    std::vector<double> total(COMBINATION_COUNT);
    for (int b = 0; b < COLOUR_COUNT; ++b)
      for (int r = 0; r < BORDER_COLOUR_COUNT; ++r)
        for (int a = 0; a < COLOUR_COUNT; ++a) total[code_of(b, r, a)] = by_key[shared_key(b, r, a)];
    frames.total.push_back(total);
    frames.ties.emplace_back(COMBINATION_COUNT, false);
  }
  return frames;
}

// In frame f, the swapped pair (bck, low, high) and (bck, high, low) tie
// somewhere, and the later scores later_total.
void tie_pair(Frames& frames, int f, int bck, int low, int high, double later_total) {
  frames.ties[f][code_of(bck, low, high)] = true;
  frames.ties[f][code_of(bck, high, low)] = true;
  frames.total[f][code_of(bck, high, low)] = later_total;
}

struct Chosen {
  GlobalColours winner{-1, -1, -1};
  std::string lines;
};

Chosen plain(const Frames& frames, const ColourChoice& allowed) {
  Chosen chosen;
  const ProgressSink sink{append_line, &chosen.lines};
  SummedTotal best = SUM_UNBOUNDED;
  for (int b = 0; b < COLOUR_COUNT; ++b)
    for (int r = 0; r < BORDER_COLOUR_COUNT; ++r)
      for (int a = 0; a < COLOUR_COUNT; ++a) {
        if ((allowed.bck >= 0 && b != allowed.bck) || (allowed.brd >= 0 && r != allowed.brd) ||
            (allowed.aux >= 0 && a != allowed.aux))
          continue;
        SummedTotal sum = 0;
        for (const auto& t : frames.total) sum += summed_of(t[code_of(b, r, a)]);
        if (sum < best) {
          best = sum;
          chosen.winner = {b, r, a};
          print_summed_progress(sink, {b, r, a}, sum);
        }
      }
  return chosen;
}

// The ledger over sums, driven as threads drive it: batch combinations are
// claimed (their bounds taken then) before any is recorded, and recorded in
// reverse; batch 1 is the loop on one thread.
Chosen through_the_ledger(const Frames& frames, const ColourChoice& allowed, int batch) {
  Chosen chosen;
  const ProgressSink sink{append_line, &chosen.lines};
  SummedLedger ledger;
  search_ledger_start(ledger, allowed);
  std::vector<int> order(frames.total.size());
  std::iota(order.begin(), order.end(), 0);
  const auto measure = [&](int k, const GlobalColours& c, double bound) {
    const double t = frames.total[static_cast<std::size_t>(k)][static_cast<std::size_t>(code_of(c))];
    return ComboOutcome{t < bound ? t : ABANDONED, frames.ties[static_cast<std::size_t>(k)][static_cast<std::size_t>(code_of(c))]};
  };
  for (;;) {
    std::vector<std::pair<int, SummedTotal>> claimed;
    while (static_cast<int>(claimed.size()) < batch) {
      const int i = search_ledger_claim(ledger);
      if (i < 0) break;
      if (search_ledger_may_skip(ledger, i)) {
        search_ledger_skip(ledger, i, sink);
        continue;
      }
      claimed.emplace_back(i, search_ledger_bound(ledger, i));
    }
    if (claimed.empty()) break;
    std::reverse(claimed.begin(), claimed.end());
    for (const auto& [i, bound] : claimed) {
      const SharedOutcome outcome = measure_frames_in_order(order, search_ledger_combination(ledger, i), bound, measure);
      search_ledger_record(ledger, i, outcome.total, outcome.brd_aux_ties, sink);
    }
  }
  EXPECT_TRUE(search_ledger_done(ledger));
  chosen.winner = search_ledger_winner(ledger);
  return chosen;
}

struct ChoosingCase {
  const char* id;
  Frames (*make)();
  ColourChoice allowed;
  GlobalColours expected;  // worked out by hand, or {-1, -1, -1} to leave it to the plain way
};

void PrintTo(const ChoosingCase& c, std::ostream* out) { *out << c.id; }

constexpr GlobalColours ANY_WINNER{-1, -1, -1};
constexpr double HIGH = 1e16;  // above the made-up winners, in the range of real totals

const ChoosingCase CASES[] = {
    // Frame 0 is best at (1, 2, 3), frame 1 at (4, 5, 6); together they are
    // best at (7, 0, 9), which neither frame prefers.
    {"SummedBestIsNoFramesOwnBest",
     [] {
       Frames f = random_frames(2, 1, HIGH, 1000);
       f.total[0][code_of(1, 2, 3)] = 0;
       f.total[1][code_of(4, 5, 6)] = 0;
       f.total[0][code_of(7, 0, 9)] = 0.4 * HIGH;
       f.total[1][code_of(7, 0, 9)] = 0.4 * HIGH;
       return f;
     },
     {}, {7, 0, 9}},
    // Two combinations with the same least sum, made of different frame
    // totals: the first in loop order wins, and the later one, whose sum
    // reaches its bound exactly, is given up.
    {"TieInTheSumGoesToTheFirst",
     [] {
       Frames f = random_frames(3, 2, HIGH, 1000);
       const double parts[2][3] = {{100, 200, 300}, {300, 250, 50}};
       for (int k = 0; k < 3; ++k) {
         f.total[k][code_of(3, 1, 4)] = parts[0][k];
         f.total[k][code_of(12, 6, 5)] = parts[1][k];
       }
       return f;
     },
     {}, {3, 1, 4}},
    // Frame totals above 2^53, where not every whole number is a double:
    // the allowance is rounded up to the next double, never down.
    {"LargeTotalsAreComparedExactly",
     [] {
       Frames f = random_frames(3, 3, 9.0e16, 64);
       f.total[0][code_of(5, 3, 11)] = 9.0e16 - 16;
       f.total[1][code_of(5, 3, 11)] = 9.0e16 + 8;
       f.total[2][code_of(5, 3, 11)] = 9.0e16;
       return f;
     },
     {}, ANY_WINNER},
    // Many equal sums over small spreads, for the tie rule everywhere.
    {"ManyEqualSums", [] { return random_frames(3, 4, 1000, 3); }, {}, ANY_WINNER},
    // In frame 1 the swapped pair (2, 1, 6) / (2, 6, 1) ties, and the later
    // one is far better there: it must be measured, and it wins.
    {"SwapSkipDoesNotHoldWhereOneFrameTies",
     [] {
       Frames f = random_frames(3, 5, HIGH, 1000);
       for (int k = 0; k < 3; ++k) f.total[k][code_of(2, 1, 6)] = f.total[k][code_of(2, 6, 1)] = 0.3 * HIGH;
       tie_pair(f, 1, 2, 1, 6, 0);
       return f;
     },
     {}, {2, 6, 1}},
    // The border fixed to 6 leaves out (2, 1, 6), the partner that would
    // vouch for (2, 6, 1): nothing is skipped on its word.
    {"FixedColoursLeaveOutASkipsPartner",
     [] {
       Frames f = random_frames(2, 6, HIGH, 1000);
       f.total[0][code_of(2, 6, 1)] = 0;
       f.total[1][code_of(2, 6, 1)] = 0;
       return f;
     },
     {ANY_COLOUR, 6, ANY_COLOUR}, {2, 6, 1}},
    {"AuxiliaryFixed", [] { return random_frames(3, 7, HIGH, 1000000); }, {ANY_COLOUR, ANY_COLOUR, 9}, ANY_WINNER},
    {"OneFrame", [] { return random_frames(1, 8, HIGH, 1000000); }, {}, ANY_WINNER},
};

class ChoosingStep : public ::testing::TestWithParam<ChoosingCase> {};

TEST_P(ChoosingStep, GivesThePlainWaysWinnerAndLines) {
  const ChoosingCase& c = GetParam();
  const Frames frames = c.make();
  const Chosen expected = plain(frames, c.allowed);
  if (c.expected.bck >= 0) {
    EXPECT_EQ(code_of(expected.winner), code_of(c.expected)) << "the case is not what it says";
  }
  for (const int batch : {1, 3, 16}) {
    SCOPED_TRACE(testing::Message() << batch << " in flight");
    const Chosen got = through_the_ledger(frames, c.allowed, batch);
    EXPECT_EQ(code_of(got.winner), code_of(expected.winner));
    EXPECT_EQ(got.lines, expected.lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChoosingStep, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ChoosingCase>& info) { return info.param.id; });

// The bound a frame is given for what is left of the best sum: a frame's
// total (a double) lies below it exactly when it lies below the allowance.
TEST(SharedSearchBound, IsTheLeastDoubleAtOrAboveTheAllowance) {
  const SummedTotal two53 = static_cast<SummedTotal>(1) << 53;
  struct Case {
    SummedTotal allowance;
    double bound;
  } cases[] = {
      {0, 0.0},
      {-5, 0.0},
      {1, 1.0},
      {two53 + 1, 9007199254740994.0},  // 2^53 + 1 is no double: up to 2^53 + 2
      {two53 * 8 + 3, 72057594037927952.0},  // doubles are 16 apart there
      {summed_of(SCREEN_ERROR_BOUND) * 3, SCREEN_ERROR_BOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(summed_text(c.allowance));
    EXPECT_EQ(bound_for_allowance(c.allowance), c.bound);
  }
}

TEST(SharedSearchBound, SumsPrintInTheFormOfOnePicturesLine) {
  std::string lines;
  print_summed_progress(ProgressSink{append_line, &lines}, {1, 2, 3},
                        static_cast<SummedTotal>(1) << 100);
  EXPECT_EQ(lines, "bck=1, brd=2, aux=3; error=1267650600228229401496703205376.000000\n");
}

}  // namespace
