#include <gtest/gtest.h>
#include "core/String.h"
TEST(StringTest, Placeholder) { EXPECT_EQ(3, String("abc").Length()); }
