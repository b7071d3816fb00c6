#include <gtest/gtest.h>
#include "core/String.h"
TEST(DataStreamTest, Placeholder) { EXPECT_EQ(3, String("abc").Length()); }
