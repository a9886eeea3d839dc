// ctest label: slow
// The search on several threads against the fast search on one, in memory,
// on pictures of kinds the pinned ones do not cover: the same winner, the
// same progress lines and the same drawing, for every thread count.

#include "reference/fast_search_in_order.h"
#include "search/parallel_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "screen/preview.h"
#include "search/fast_search.h"
#include "support/screen_fixtures.h"
#include "support/test_text.h"

namespace {

using ByteKind = std::function<std::uint8_t(SeededRandom& random, int x, int y, int ch)>;

LinearImage from_bytes(const ByteKind& value) {
  SeededRandom random(4242);
  return linear_from_bytes([&](int x, int y, int ch) { return value(random, x, y, ch); });
}

struct Kind {
  const char* name;
  std::function<LinearImage()> picture;
};

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

const Kind KINDS[] = {
    // Flat blocks of random colours whose edges fall across cells.
    {"random blocks", random_blocks_picture},
    // Thin stripes in two colours: many multicolour cells, and ties.
    {"stripes",
     [] {
       return from_bytes([](SeededRandom&, int x, int y, int ch) {
         return static_cast<std::uint8_t>(((x / 2 + y / 3) % 2 == 0) ? (ch == 1 ? 200 : 30) : (ch == 2 ? 240 : 90));
       });
     }},
    // Mostly dark with bright specks.
    {"specks",
     [] {
       return from_bytes([](SeededRandom& random, int, int, int) {
         return random.between(0, 99) < 3 ? std::uint8_t{255} : static_cast<std::uint8_t>(random.between(0, 20));
       });
     }},
    {"grey ramp",
     [] { return from_bytes([](SeededRandom&, int x, int y, int) { return clamp_byte((x + y) * 255 / 505); }); }},
    // Red and green alike on every double-wide pixel: the threads must report
    // the brd/aux ties they meet, or a swap they forbid is skipped.
    {"split pairs", [] { return split_pairs_picture(604); }},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class ParallelSearchPictures : public testing::TestWithParam<Kind> {};

TEST_P(ParallelSearchPictures, GivesTheOneThreadSearchOnAnyThreadCount) {
  const LinearImage picture = GetParam().picture();

  ScreenFixture one(linear_copy(picture), 0x11, 0x22);
  std::unique_ptr<FastSearch> sequential = fast_search_new();
  ASSERT_NE(sequential, nullptr);
  fast_search_prepare(*sequential, one.picture);
  std::string expected_lines;
  const GlobalColours expected =
      fast_search_global_colours(*sequential, *one.screen, ProgressSink{append_line, &expected_lines});

  for (const int threads : {1, 2, 5, 16}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ScreenFixture many(linear_copy(picture), 0x33, 0x44);
    std::unique_ptr<ParallelSearch> search = parallel_search_new(threads);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->worker_count, threads - 1);
    parallel_search_prepare(*search, many.picture);
    std::string lines;
    const GlobalColours got =
        parallel_search_global_colours(*search, *many.screen, ProgressSink{append_line, &lines});
    EXPECT_EQ(lines, expected_lines);
    // Every combination the ledger holds was counted as settled, once.
    EXPECT_EQ(search->settled.load(), search_ledger_count(*search->ledger));
    EXPECT_EQ(got.bck, expected.bck);
    EXPECT_EQ(got.brd, expected.brd);
    EXPECT_EQ(got.aux, expected.aux);
    EXPECT_TRUE(same_screen(*one.screen, *many.screen));
    draw_preview(*one.screen, expected, *one.preview);
    draw_preview(*many.screen, got, *many.preview);
    EXPECT_TRUE(same_preview(*one.preview, *many.preview));
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ParallelSearchPictures, testing::ValuesIn(KINDS),
                         [](const testing::TestParamInfo<Kind>& info) { return parameter_name(info.param.name); });

}  // namespace
