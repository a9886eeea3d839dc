#pragma once
// Row storage shared by every raster of the program: height + 1 row pointers,
// each row a block of its own, the last entry null. The null entry is the only
// end marker, so releasing needs no count.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

template <typename Sample>
using RowArrayOf = Sample**;

using RowArray = RowArrayOf<unsigned char>;

// Releases every row up to the null entry, then the array. Null does nothing.
template <typename Sample>
void free_rows(RowArrayOf<Sample> rows) noexcept {
  if (rows == nullptr) return;
  for (Sample** row = rows; *row != nullptr; ++row) delete[] *row;
  delete[] rows;
}

// count rows of samples_per_row samples each, plus the null end entry, or null.
// The entry count is formed in 64 bits so that a count of 2^32 - 1 cannot wrap.
template <typename Sample>
RowArrayOf<Sample> alloc_rows_of(std::uint32_t count, std::uint64_t samples_per_row) noexcept {
  const std::uint64_t entries = std::uint64_t{count} + 1;
  if (entries > std::numeric_limits<std::size_t>::max() / sizeof(Sample*)) return nullptr;
  if (samples_per_row > std::numeric_limits<std::size_t>::max() / sizeof(Sample)) return nullptr;
  Sample** rows = new (std::nothrow) Sample*[static_cast<std::size_t>(entries)];
  if (rows == nullptr) return nullptr;
  for (std::uint64_t i = 0; i < count; ++i) {
    rows[i] = new (std::nothrow) Sample[static_cast<std::size_t>(samples_per_row)];
    if (rows[i] == nullptr) {
      free_rows(rows);  // entry i is the null just stored: rows 0 .. i-1 go
      return nullptr;
    }
  }
  rows[count] = nullptr;
  return rows;
}

// Byte rows of width x bytes_per_pixel bytes; the row size is formed in 64 bits.
inline RowArray alloc_rows(std::uint32_t count, std::uint32_t width, std::uint32_t bytes_per_pixel) noexcept {
  return alloc_rows_of<unsigned char>(count, std::uint64_t{width} * bytes_per_pixel);
}

template <typename Sample>
struct RowArrayDeleter {
  void operator()(Sample** rows) const noexcept { free_rows(rows); }
};

// An owning row array: frees its rows when it goes out of scope.
template <typename Sample>
using RowArrayOwner = std::unique_ptr<Sample*[], RowArrayDeleter<Sample>>;
