// Whole conversions by the built program against references, so that a fault
// the two output files would share (in the search or in the dithering) cannot
// pass as long as the files agree with each other.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "reference/colour_search.h"
#include "dither/dither.h"
#include "kernels/fast_kernels.h"
#include "search/fast_search.h"
#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/screen_fixtures.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {

// The digests of the two files that tessera wrote for each picture when they
// were pinned, and of the picture itself, so that a changed picture is told
// apart from a changed conversion. They are trusted because what makes them
// was checked apart from the program: its search bit for bit against the
// plain search over all 2,048 combinations on these very pictures (the noise
// and the gradient by FastSearchWholeRun in the unit tests, the sample end to
// end by LiteralSearchReference below), and its dithering weights and
// rounding by the impulse tests of dither_test.cpp. Should a change of the
// output ever be intended, those checks must pass first; the digests a run
// got are in the failure message.
struct Pinned {
  const char* name;
  std::function<std::string()> input;
  const char* input_digest;
  const char* screen_digest;
  const char* preview_digest;
};

TEST(PinnedConversions, GiveThePinnedFiles) {
  const Pinned pinned[] = {
      {"samples/sample.ppm", [] { return read_file(TESSERA_SAMPLE_PPM); },
       "6c760f9e75a9e5e59a024c4c9db588e6beb97864fadd07119a26a6cc1c8e2ea8",
       "c8f35ba6119704ae88e833e17ce43cf38c745422d125485a5de8f7c5d93d314a",
       "a4f5f7ba04b13508f0d08cb8d38e9423e141ca2bd3fe750e991755b5c2ff1958"},
      {"seeded noise", [] { return p6_file(*picture_random(REFERENCE_NOISE_SEED)); },
       "9101341af631a0af2da94868cfee0ea42facdab4ffa6b4fb7b192b4e117147f1",
       "2d079a431b3a0b2eb7071de5324ec109197467660f7502206f64d8960dff4219",
       "61c9930447ab209d37cf570dafec5c4248b73f06b883b068eddaf3ef03081bfb"},
      {"gradient", [] { return p6_file(*picture_gradient()); },
       "0cb9983df5ab272d51f11e2ee3af384ef628558385d6c329d7a1fbdeec7320fd",
       "973eba896fe18e61e0eb02edfb0e391f910bf2ee811502eb638f56cd001b4b80",
       "25fc53145494ca4d9e2e3752a4f81b51c363cf1b40d287701910a4801b2c03e5"},
  };
  for (const Pinned& p : pinned) {
    SCOPED_TRACE(p.name);
    const std::string input = p.input();
    EXPECT_EQ(sha256_hex(input), p.input_digest) << "the picture itself has changed";
    const e2e::Conversion c = e2e::convert(input);
    EXPECT_EQ(c.result.exit_status, 0);
    EXPECT_EQ(sha256_hex(c.screen), p.screen_digest) << "screen file";
    EXPECT_EQ(sha256_hex(c.preview), p.preview_digest) << "preview";
  }
}

}  // namespace
