// ctest label: threads
// The ledger against the one-thread loop, with made-up totals and completion
// orders scripted as threads could produce them: the same progress lines and
// winner whatever the order, bounds only from earlier finished combinations,
// and swap skips only on a partner that finished without a tie.

#include "search/search_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernels/fast_kernels.h"
#include "reference/search_in_order.h"
#include "support/test_text.h"

namespace {

int code_of(int bck, int brd, int aux) { return (bck * BORDER_COLOUR_COUNT + brd) * COLOUR_COUNT + aux; }
int code_of(const GlobalColours& c) { return code_of(c.bck, c.brd, c.aux); }

// Exact totals and tie flags for every combination, made so that they could
// come from a real picture: a combination that swaps brd and aux of an
// earlier one whose work met no tie has that one's total.
struct FakeTotals {
  std::vector<double> total = std::vector<double>(COMBINATION_COUNT);
  std::vector<bool> ties = std::vector<bool>(COMBINATION_COUNT);

  // What a kernel gives: the exact total only below the bound.
  ComboOutcome evaluate(int code, double bound) const {
    return ComboOutcome{total[code] < bound ? total[code] : ABANDONED, ties[code]};
  }
};

void tie_swapped_totals(FakeTotals& fake) {
  for (int bck = 0; bck < COLOUR_COUNT; ++bck)
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < BORDER_COLOUR_COUNT; ++aux)
        if (swaps_with_later(bck, brd, aux) && !fake.ties[code_of(bck, brd, aux)])
          fake.total[code_of(bck, aux, brd)] = fake.total[code_of(bck, brd, aux)];
}

struct Shape {
  const char* name;
  std::function<double(int index, std::mt19937& random)> total;
  double tie_share;
};

FakeTotals make_totals(const Shape& shape, std::uint32_t seed) {
  std::mt19937 random(seed);
  FakeTotals fake;
  std::bernoulli_distribution tie(shape.tie_share);
  for (int code = 0; code < COMBINATION_COUNT; ++code) {
    fake.total[code] = shape.total(code, random);
    fake.ties[code] = tie(random);
  }
  tie_swapped_totals(fake);
  return fake;
}

const Shape SHAPES[] = {
    // Many equal totals, so that strictness decides which ones print.
    {"coarse random", [](int, std::mt19937& r) { return 1.0e15 + 1.0e12 * static_cast<double>(r() % 40); }, 0.3},
    // Falling with noise: a new best every so often all the way through.
    {"falling",
     [](int code, std::mt19937& r) { return 3.0e15 - 1.0e12 * code + 4.0e12 * static_cast<double>(r() % 8); },
     0.2},
    // Every one lower than the one before: every combination tried prints.
    {"strictly falling", [](int code, std::mt19937&) { return 5.0e15 - 1.0e12 * code; }, 0.0},
    // The same with ties: a swap that is skipped wrongly loses its line and
    // may take the win from the true winner.
    {"strictly falling, with ties", [](int code, std::mt19937&) { return 5.0e15 - 1.0e12 * code; }, 0.5},
    // All alike: only the first prints, and every swap is settled by ties.
    {"all equal", [](int, std::mt19937&) { return 7.0e14; }, 1.0},
    {"zero first", [](int code, std::mt19937& r) { return code == 0 ? 0.0 : 1.0e9 * (1 + r() % 5); }, 0.5},
};

struct Outcome {
  std::string lines;
  GlobalColours winner{};
  std::set<int> skipped;  // codes of combinations tried by neither count
};

Outcome run_in_order(const FakeTotals& fake, const ColourChoice& allowed = ColourChoice{}) {
  Outcome out;
  std::set<int> evaluated;
  out.winner = search_in_order(
      [&](int bck, int brd, int aux, double bound) {
        evaluated.insert(code_of(bck, brd, aux));
        return fake.evaluate(code_of(bck, brd, aux), bound);
      },
      [](int, int, int) {}, ProgressSink{append_line, &out.lines}, allowed);
  SearchLedger ledger;
  search_ledger_start(ledger, allowed);
  for (int i = 0; i < ledger.list.count; ++i)
    if (!evaluated.count(code_of(ledger.list.combination[i]))) out.skipped.insert(code_of(ledger.list.combination[i]));
  return out;
}

// How the next step of a scripted run is chosen: claim another combination,
// or finish one of those in flight (given by position, oldest first).
struct Script {
  const char* name;
  int in_flight_limit;
  // Which in-flight combination finishes next; in_flight is in claim order.
  std::function<std::size_t(const std::vector<int>& in_flight, const SearchLedger& ledger, std::mt19937& random)>
      pick;
  // Whether to claim now rather than finish one, when both are possible.
  std::function<bool(std::mt19937& random)> claim_first;
};

std::size_t oldest(const std::vector<int>&, const SearchLedger&, std::mt19937&) { return 0; }
std::size_t newest(const std::vector<int>& in_flight, const SearchLedger&, std::mt19937&) {
  return in_flight.size() - 1;
}
std::size_t any(const std::vector<int>& in_flight, const SearchLedger&, std::mt19937& random) {
  return random() % in_flight.size();
}
// Holds back every combination that a later one swaps with, for as long as
// anything else is in flight.
std::size_t partners_last(const std::vector<int>& in_flight, const SearchLedger& ledger, std::mt19937&) {
  for (std::size_t k = 0; k < in_flight.size(); ++k) {
    const GlobalColours c = ledger.list.combination[in_flight[k]];
    if (!swaps_with_later(c.bck, c.brd, c.aux)) return k;
  }
  return 0;
}

const Script SCRIPTS[] = {
    {"one at a time, in order", 1, oldest, [](std::mt19937&) { return true; }},
    {"all claimed, finished in reverse", COMBINATION_COUNT, newest, [](std::mt19937&) { return true; }},
    {"two in flight, the later first", 2, newest, [](std::mt19937&) { return true; }},
    {"eight in flight, any order", 8, any, [](std::mt19937& r) { return r() % 2 == 0; }},
    {"sixteen in flight, any order, few claims", 16, any, [](std::mt19937& r) { return r() % 5 == 0; }},
    {"swap partners finish late", 12, partners_last, [](std::mt19937&) { return true; }},
    {"swap partners finish late, reversed", COMBINATION_COUNT, partners_last, [](std::mt19937&) { return true; }},
};

// Drives the ledger through one scripted run. A claimed combination is
// started (its skip decided, its bound taken) only when the script picks it,
// which may be after later ones have finished; it finishes when picked again.
// Each bound and each skip is checked as it is handed out.
Outcome run_scripted(const FakeTotals& fake, const Script& script, std::uint32_t seed,
                     const ColourChoice& allowed = ColourChoice{}) {
  std::mt19937 random(seed);
  Outcome out;
  const ProgressSink sink{append_line, &out.lines};
  SearchLedger ledger;
  search_ledger_start(ledger, allowed);
  std::vector<int> in_flight;
  std::vector<bool> started(ledger.list.count, false);
  std::vector<double> bound_of(ledger.list.count);
  std::vector<bool> finished(ledger.list.count, false);
  bool claims_left = true;
  while (claims_left || !in_flight.empty()) {
    const bool can_claim = claims_left && static_cast<int>(in_flight.size()) < script.in_flight_limit;
    if (can_claim && (in_flight.empty() || script.claim_first(random))) {
      const int i = search_ledger_claim(ledger);
      if (i < 0) {
        claims_left = false;
        continue;
      }
      in_flight.push_back(i);
      continue;
    }
    const std::size_t k = script.pick(in_flight, ledger, random);
    const int i = in_flight[k];
    if (started[i]) {
      in_flight.erase(in_flight.begin() + static_cast<std::ptrdiff_t>(k));
      const ComboOutcome result = fake.evaluate(code_of(ledger.list.combination[i]), bound_of[i]);
      search_ledger_record(ledger, i, result.total, result.brd_aux_ties, sink);
      finished[i] = true;
      continue;
    }
    started[i] = true;
    const int partner = ledger.list.swap_partner[i];
    if (search_ledger_may_skip(ledger, i)) {
      EXPECT_NE(partner, NO_SWAP_PARTNER) << "combination " << i;
      if (partner != NO_SWAP_PARTNER) {
        EXPECT_TRUE(finished[partner]) << "skip of " << i << " on an unfinished partner";
        EXPECT_FALSE(fake.ties[code_of(ledger.list.combination[partner])]) << "skip of " << i << " on a tie";
      }
      in_flight.erase(in_flight.begin() + static_cast<std::ptrdiff_t>(k));
      out.skipped.insert(code_of(ledger.list.combination[i]));
      search_ledger_skip(ledger, i, sink);
      finished[i] = true;
      continue;
    }
    // The bound must be the lowest exact total among finished earlier ones.
    double expected = SCREEN_ERROR_BOUND;
    for (int j = 0; j < i; ++j) {
      if (!finished[j] || ledger.state[j] != LEDGER_FINISHED) continue;
      const double t = fake.evaluate(code_of(ledger.list.combination[j]), bound_of[j]).total;
      if (expected > t) expected = t;
    }
    bound_of[i] = search_ledger_bound(ledger, i);
    EXPECT_EQ(bound_of[i], expected) << "bound of combination " << i;
  }
  EXPECT_TRUE(search_ledger_done(ledger));
  out.winner = ledger.winner;
  return out;
}

std::string describe(const GlobalColours& c) {
  char text[48];
  std::snprintf(text, sizeof text, "(%d, %d, %d)", c.bck, c.brd, c.aux);
  return text;
}

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

class LedgerOrders : public testing::TestWithParam<Script> {};

TEST_P(LedgerOrders, GiveTheLinesAndWinnerOfTheLoopInOrder) {
  const Script& script = GetParam();
  for (const Shape& shape : SHAPES)
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << shape.name << ", seed " << seed);
      const FakeTotals fake = make_totals(shape, seed);
      const Outcome expected = run_in_order(fake);
      const Outcome got = run_scripted(fake, script, seed * 7919);
      EXPECT_TRUE(same_progress(expected.lines, got.lines));
      EXPECT_EQ(code_of(got.winner), code_of(expected.winner))
          << "winner " << describe(got.winner) << ", expected " << describe(expected.winner);
      // A skip rests on a finished partner, which the loop in order always
      // has: the ledger skips nothing that the loop evaluates, and in order
      // it skips exactly what the loop skips.
      EXPECT_TRUE(std::includes(expected.skipped.begin(), expected.skipped.end(), got.skipped.begin(),
                                got.skipped.end()));
      if (script.in_flight_limit == 1) {
        EXPECT_EQ(got.skipped, expected.skipped);
      }
      // A combination waits for a partner in flight, so it misses its skip
      // only when it is handed out for want of anything else: at the end,
      // and no more of them than are in flight.
      EXPECT_LE(expected.skipped.size(), got.skipped.size() + static_cast<std::size_t>(script.in_flight_limit));
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, LedgerOrders, testing::ValuesIn(SCRIPTS),
                         [](const testing::TestParamInfo<Script>& info) { return parameter_name(info.param.name); });

// The list itself: the combinations of the loop in order after the
// equivalence skips, and partners that really swap brd and aux.
TEST(SearchLedger, ListsTheCombinationsInLoopOrderWithTheirSwapPartners) {
  SearchLedger ledger;
  search_ledger_start(ledger);
  int expected_count = 0;
  for (int bck = 0; bck < COLOUR_COUNT; ++bck) {
    std::set<int> classes;
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) classes.insert(equivalence_class(bck, brd, aux));
    expected_count += static_cast<int>(classes.size());
  }
  EXPECT_EQ(ledger.list.count, expected_count);
  EXPECT_LT(ledger.list.count, COMBINATION_COUNT);
  EXPECT_EQ(code_of(ledger.list.combination[0]), 0);
  int partners = 0;
  for (int i = 1; i < ledger.list.count; ++i) {
    EXPECT_LT(code_of(ledger.list.combination[i - 1]), code_of(ledger.list.combination[i])) << "at " << i;
    const int p = ledger.list.swap_partner[i];
    if (p == NO_SWAP_PARTNER) continue;
    ++partners;
    ASSERT_LT(p, i);
    const GlobalColours a = ledger.list.combination[p];
    const GlobalColours b = ledger.list.combination[i];
    EXPECT_EQ(a.bck, b.bck);
    EXPECT_EQ(a.brd, b.aux);
    EXPECT_EQ(a.aux, b.brd);
    EXPECT_TRUE(swaps_with_later(a.bck, a.brd, a.aux));
  }
  // For each bck, the pairs of distinct border colours other than bck.
  int expected_partners = 0;
  for (int bck = 0; bck < COLOUR_COUNT; ++bck) {
    const int others = bck < BORDER_COLOUR_COUNT ? BORDER_COLOUR_COUNT - 1 : BORDER_COLOUR_COUNT;
    expected_partners += others * (others - 1) / 2;
  }
  EXPECT_EQ(partners, expected_partners);
}

// A result recorded out of order waits for the ones before it: no line
// appears until the prefix is complete, then all appear in order.
TEST(SearchLedger, PrintsNothingUntilTheEarlierCombinationsAreIn) {
  SearchLedger ledger;
  search_ledger_start(ledger);
  std::string lines;
  const ProgressSink sink{append_line, &lines};
  const int first = search_ledger_claim(ledger);
  const int second = search_ledger_claim(ledger);
  const int third = search_ledger_claim(ledger);
  ASSERT_EQ(first, 0);
  EXPECT_EQ(search_ledger_bound(ledger, third), SCREEN_ERROR_BOUND);
  search_ledger_record(ledger, second, 900.0, false, sink);
  // The later result bounds later combinations, not earlier ones.
  EXPECT_EQ(search_ledger_bound(ledger, third), 900.0);
  EXPECT_EQ(search_ledger_bound(ledger, first), SCREEN_ERROR_BOUND);
  EXPECT_EQ(lines, "");
  search_ledger_record(ledger, third, 800.0, false, sink);
  EXPECT_EQ(lines, "");
  search_ledger_record(ledger, first, 1000.0, false, sink);
  const GlobalColours a = ledger.list.combination[first], b = ledger.list.combination[second], c = ledger.list.combination[third];
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "bck=%d, brd=%d, aux=%d; error=1000.000000\nbck=%d, brd=%d, aux=%d; error=900.000000\n"
                "bck=%d, brd=%d, aux=%d; error=800.000000\n",
                a.bck, a.brd, a.aux, b.bck, b.brd, b.aux, c.bck, c.brd, c.aux);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ledger.merged, 3);
  EXPECT_EQ(code_of(ledger.winner), code_of(c));
}

// A combination whose swap partner is claimed but not in is passed over,
// and handed out as soon as the partner is in, before anything later.
TEST(SearchLedger, ClaimPassesOverACombinationWhosePartnerIsInFlight) {
  SearchLedger ledger;
  search_ledger_start(ledger);
  std::string lines;
  const ProgressSink sink{append_line, &lines};
  int waiting = -1;
  for (int i = 0; i < ledger.list.count && waiting < 0; ++i)
    if (ledger.list.swap_partner[i] != NO_SWAP_PARTNER) waiting = i;
  ASSERT_GT(waiting, 0);
  const int partner = ledger.list.swap_partner[waiting];
  // Everything up to the first combination with a partner, claimed in order.
  for (int i = 0; i < waiting; ++i) ASSERT_EQ(search_ledger_claim(ledger), i);
  EXPECT_EQ(search_ledger_claim(ledger), waiting + 1) << "the one whose partner is in flight was handed out";
  EXPECT_EQ(search_ledger_claim(ledger), waiting + 2);
  search_ledger_record(ledger, partner, 500.0, false, sink);
  EXPECT_EQ(search_ledger_claim(ledger), waiting) << "not handed out once its partner was in";
  EXPECT_TRUE(search_ledger_may_skip(ledger, waiting));
}

// When nothing else is open, the waiting one goes out all the same, and may
// not be skipped on a partner that is still out.
TEST(SearchLedger, WaitingCombinationGoesOutWhenNothingElseIsLeft) {
  SearchLedger ledger;
  search_ledger_start(ledger);
  std::vector<int> claimed;
  for (int i = search_ledger_claim(ledger); i >= 0; i = search_ledger_claim(ledger)) claimed.push_back(i);
  ASSERT_EQ(static_cast<int>(claimed.size()), ledger.list.count) << "a combination was never handed out";
  std::vector<bool> seen(ledger.list.count, false);
  for (const int i : claimed) {
    EXPECT_FALSE(seen[i]) << "combination " << i << " handed out twice";
    seen[i] = true;
  }
  // The partnered ones came last, in order, after every other one.
  const auto first_partnered = std::find_if(claimed.begin(), claimed.end(), [&](int i) {
    return ledger.list.swap_partner[i] != NO_SWAP_PARTNER;
  });
  EXPECT_TRUE(std::is_sorted(first_partnered, claimed.end()));
  EXPECT_TRUE(std::all_of(first_partnered, claimed.end(),
                          [&](int i) { return ledger.list.swap_partner[i] != NO_SWAP_PARTNER; }));
  for (const int i : claimed) {
    if (ledger.list.swap_partner[i] != NO_SWAP_PARTNER) {
      EXPECT_FALSE(search_ledger_may_skip(ledger, i));
    }
  }
}

// Colours fixed by the user: the ledger lists only the combinations that
// keep them, and its skips rest only on combinations it lists, so that it
// gives the lines and the winner of the loop over the same combinations.
struct Fixed {
  const char* name;
  ColourChoice allowed;
};

const Fixed FIXED[] = {
    {"background 3", {3, ANY_COLOUR, ANY_COLOUR}},
    {"border 2", {ANY_COLOUR, 2, ANY_COLOUR}},
    {"auxiliary 1", {ANY_COLOUR, ANY_COLOUR, 1}},
    {"auxiliary 12", {ANY_COLOUR, ANY_COLOUR, 12}},
    {"border 5 and auxiliary 6", {ANY_COLOUR, 5, 6}},
    {"background 0 and border 0", {0, 0, ANY_COLOUR}},
    {"all three", {9, 4, 4}},
};

TEST(SearchLedgerFixedColours, GivesTheLoopOverTheSameCombinations) {
  const Script& few = SCRIPTS[4];       // sixteen in flight, any order
  const Script& reversed = SCRIPTS[1];  // all claimed, finished in reverse
  for (const Fixed& fixed : FIXED) {
    SearchLedger ledger;
    search_ledger_start(ledger, fixed.allowed);
    ASSERT_GT(search_ledger_count(ledger), 0) << fixed.name;
    for (int i = 0; i < search_ledger_count(ledger); ++i) {
      const GlobalColours c = search_ledger_combination(ledger, i);
      EXPECT_TRUE(colour_choice_allows(fixed.allowed, c)) << fixed.name << " lists " << describe(c);
      const int partner = ledger.list.swap_partner[i];
      if (partner != NO_SWAP_PARTNER) {
        const GlobalColours p = search_ledger_combination(ledger, partner);
        EXPECT_TRUE(p.bck == c.bck && p.brd == c.aux && p.aux == c.brd) << fixed.name;
      }
    }
    for (const Shape& shape : SHAPES)
      for (const Script* script : {&few, &reversed}) {
        SCOPED_TRACE(testing::Message() << fixed.name << ", " << shape.name << ", " << script->name);
        const FakeTotals fake = make_totals(shape, 11);
        const Outcome expected = run_in_order(fake, fixed.allowed);
        const Outcome got = run_scripted(fake, *script, 13, fixed.allowed);
        EXPECT_TRUE(same_progress(expected.lines, got.lines));
        EXPECT_EQ(code_of(got.winner), code_of(expected.winner))
            << "winner " << describe(got.winner) << ", expected " << describe(expected.winner);
        const GlobalColours w = got.winner;
        EXPECT_TRUE(colour_choice_allows(fixed.allowed, w));
      }
  }
}

// With every colour left to the search, the list is the whole search's.
TEST(SearchLedgerFixedColours, NothingFixedListsWhatTheWholeSearchLists) {
  SearchLedger all;
  search_ledger_start(all);
  SearchLedger none_fixed;
  search_ledger_start(none_fixed, ColourChoice{ANY_COLOUR, ANY_COLOUR, ANY_COLOUR});
  ASSERT_EQ(search_ledger_count(all), search_ledger_count(none_fixed));
  for (int i = 0; i < search_ledger_count(all); ++i) {
    EXPECT_EQ(code_of(search_ledger_combination(all, i)), code_of(search_ledger_combination(none_fixed, i)));
    EXPECT_EQ(all.list.swap_partner[i], none_fixed.list.swap_partner[i]);
  }
}

}  // namespace
