// Fatal errors end the process with exit code 1 and show their text.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "core/Array.h"
#include "core/FatalError.h"
#include "core/String.h"

namespace {

// Indexes 0 to 2 are valid here, so 3 is the first one past the end. max_index is the count less
// one: 3 - 1 = 2.
TEST(FatalErrorTest, BadIndexEndsProcessNamingElementType) {
    Array<String> strings;
    strings.Append(String("a"));
    strings.Append(String("b"));
    strings.Append(String("c"));
    // EXPECT_EXIT runs the call in a child process and matches the pattern against its stderr; the
    // test process itself goes on.
    EXPECT_EXIT(strings.At(3), testing::ExitedWithCode(1), "Vector<class String>\\[3\\]\r?\nmax_index = 2");
}

TEST(FatalErrorTest, BadIndexOfValueArrayNamesPlainType) {
    ValueArray<int32> values;
    values.Append(7);
    // One element gives max_index 0, and the index must be printed signed, as -1.
    EXPECT_EXIT(values.At(-1), testing::ExitedWithCode(1), "Vector<int>\\[-1\\]\r?\nmax_index = 0");
}

TEST(FatalErrorTest, InternalFatalErrorNamesModuleAndLine) {
    EXPECT_EXIT(InternalFatalError("Payload.cpp", 42), testing::ExitedWithCode(1),
                "Internal Fatal Error\r?\nModule: Payload.cpp\r?\nLine: 42");
}

TEST(FatalErrorTest, CharRefOutsideTextIsInternalFatalError) {
    String s("ab");
    EXPECT_EXIT(s.CharRef(2), testing::ExitedWithCode(1), "Internal Fatal Error");
}

TEST(FatalErrorTest, OutOfMemoryTextHasSizeMarkersAndTenRows) {
    char text[1024];
    FormatOutOfMemoryText(text, sizeof(text), 300);
    String s(text);
    EXPECT_TRUE(s.StartsWith("Out Of Memory.  Make sure the hard drive is not full.\r\nRequested size = 300 (0x0000012C)"
                             "\r\n\r\nStack contents:\r11223344 55667788 "));
    Array<String> rows;
    String dump;
    String before;
    ASSERT_TRUE(s.SplitAt("Stack contents:", before, dump));
    // SplitAt drops the marker, so dump begins with "\r". Tokenize skips the empty piece before
    // it, which leaves exactly the ten rows.
    EXPECT_EQ(10, dump.Tokenize(rows, "\r"));
    for (const String& row : rows) {
        Array<String> words;
        EXPECT_EQ(8, row.Tokenize(words, " "));
        for (const String& word : words) EXPECT_EQ(8, word.Length());
    }
}

TEST(FatalErrorTest, NestedFatalErrorEndsWithoutSecondMessage) {
    // Static, because the callback lambda captures nothing and could not name an ordinary local.
    static int shown;
    EXPECT_EXIT(
        {
            shown = 0;
            SetFatalErrorCallback([](const char* text) {
                ++shown;
                fprintf(stderr, "shown %d: %s\n", shown, text);
                // A second message ends the process with 2, not the 1 expected.
                if (shown > 1) _Exit(2);
                // Raised while the first error is still being shown; it must end the process
                // without calling this callback again.
                FatalError("second");
            });
            FatalError("first");
        },
        testing::ExitedWithCode(1), "shown 1: first");
}

}  // namespace
