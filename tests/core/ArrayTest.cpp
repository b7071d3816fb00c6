#include <gtest/gtest.h>
#include "core/String.h"
TEST(ArrayTest, Placeholder) { EXPECT_EQ(3, String("abc").Length()); }
