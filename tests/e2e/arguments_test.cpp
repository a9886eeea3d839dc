#include <gtest/gtest.h>

#include "support/run_process.h"

TEST(Arguments, NoArgumentsFailsSilently) {
  const ProcessResult r = run_process(TESSERA_BINARY, {});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(r.standard_output, "");
}
