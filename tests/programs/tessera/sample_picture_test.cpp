// The committed sample picture is what the generator draws, and a picture the
// converter accepts.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

TEST(SamplePicture, GeneratorReproducesTheCommittedFile) {
  TempDir dir;
  const ProcessResult r = run_process(TESSERA_MAKE_SAMPLE, {dir.file("sample.ppm")});
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(read_file(dir.file("sample.ppm")) == read_file(TESSERA_SAMPLE_PPM))
      << "samples/sample.ppm is stale: regenerate it with make_sample";
}

TEST(SamplePicture, IsAPlain224By283P6File) {
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  const std::string header = e2e::p6_header(224, 283);
  EXPECT_EQ(sample.compare(0, header.size(), header), 0);
  EXPECT_EQ(sample.size(), header.size() + 224 * 283 * 3);
}

}  // namespace
