/*
 * Pins linearise at both ends of its 8-bit input range.
 */
#include <gtest/gtest.h>

#include "colour/palette.h"

TEST(Linearise, EndsOfTheScale) {
  EXPECT_EQ(linearise(0), 0);
  EXPECT_EQ(linearise(255), 65535);
}
