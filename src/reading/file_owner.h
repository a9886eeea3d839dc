#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
  void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};
// A stream that closes itself.
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;
