// Row arrays: count rows of their own plus the null end entry.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "image/image.h"
#include "image/row_array.h"
#include "support/process_limits.h"

namespace {

TEST(RowArray, CountRowsOfTheirOwnThenTheNullEntry) {
  const std::uint32_t count = 4;
  const std::uint32_t width = 5;
  const std::uint32_t bytes_per_pixel = 3;
  const RowArray rows = alloc_rows(count, width, bytes_per_pixel);
  ASSERT_NE(rows, nullptr);
  std::set<unsigned char*> distinct;
  for (std::uint32_t y = 0; y < count; ++y) {
    ASSERT_NE(rows[y], nullptr) << "row " << y;
    distinct.insert(rows[y]);
  }
  EXPECT_EQ(distinct.size(), count);
  EXPECT_EQ(rows[count], nullptr);

  // Every row holds width x bytes-per-pixel bytes, apart from the others.
  for (std::uint32_t y = 0; y < count; ++y) std::memset(rows[y], static_cast<int>(y + 1), width * bytes_per_pixel);
  for (std::uint32_t y = 0; y < count; ++y)
    for (std::uint32_t i = 0; i < width * bytes_per_pixel; ++i) ASSERT_EQ(rows[y][i], y + 1);
  free_rows(rows);
}

TEST(RowArray, CountZeroHoldsOnlyTheNullEntry) {
  const RowArray rows = alloc_rows(0, 224, 3);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[0], nullptr);
  free_rows(rows);
  free_rows<unsigned char>(nullptr);  // does nothing
}

TEST(RowArray, RowsOfZeroWidthAreNotMistakenForTheEnd) {
  // A null row would end the array early for free_rows, which counts nothing.
  const RowArray rows = alloc_rows(3, 0, 4);
  ASSERT_NE(rows, nullptr);
  for (int y = 0; y < 3; ++y) EXPECT_NE(rows[y], nullptr) << "row " << y;
  EXPECT_EQ(rows[3], nullptr);
  free_rows(rows);
}

TEST(RowArray, RowsOfOtherSamples) {
  RowArrayOwner<std::int32_t> rows(alloc_rows_of<std::int32_t>(2, 672));
  ASSERT_NE(rows, nullptr);
  for (int y = 0; y < 2; ++y) {
    ASSERT_NE(rows[y], nullptr);
    for (int k = 0; k < 672; ++k) rows[y][k] = -65535 + k;
    EXPECT_EQ(rows[y][671], -65535 + 671);
  }
  EXPECT_EQ(rows[2], nullptr);
}

TEST(RowArrayDeathTest, LargestCountDoesNotWrap) {
  if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  // 2^32 entries cannot fit in the capped address space; a count of entries
  // formed in 32 bits would be 0 and the rows would be stored past its end.
  const auto array_child = [&] {
    limit_address_space(64 * 1024);
    const RowArray rows = alloc_rows(UINT32_MAX, 1, 1);
    std::_Exit(rows == nullptr ? 0 : 1);
  };
  EXPECT_EXIT(array_child(), ::testing::ExitedWithCode(0), "");
  const auto image_child = [&] {
    limit_address_space(64 * 1024);
    std::_Exit(image_new(0, UINT32_MAX, KIND_GRAY8) == nullptr ? 0 : 1);
  };
  EXPECT_EXIT(image_child(), ::testing::ExitedWithCode(0), "");
}

TEST(RowArrayDeathTest, RowSizeIsFormedIn64Bits) {
  if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  // 0x40000001 x 4 is just above 2^32: in 32 bits it would be a row of 4 bytes.
  const auto child = [&] {
    limit_address_space(64 * 1024);
    const RowArray rows = alloc_rows(1, 0x40000001u, 4);
    std::_Exit(rows == nullptr ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(RowArrayDeathTest, FailedAllocationReleasesTheRowsAlreadyObtained) {
  if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  // With 256 MiB to spare, eight rows of 48 MiB fail part way. Had the rows
  // already obtained been kept, four of them could not be had afterwards.
  const auto child = [&] {
    limit_address_space(256 * 1024);
    const std::uint32_t row_bytes = 48u << 20;
    const RowArray too_many = alloc_rows(8, row_bytes, 1);
    if (too_many != nullptr) std::_Exit(1);
    const RowArray fewer = alloc_rows(4, row_bytes, 1);
    if (fewer == nullptr) std::_Exit(2);
    free_rows(fewer);
    const RowArray again = alloc_rows(4, row_bytes, 1);
    std::_Exit(again == nullptr ? 3 : 0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
