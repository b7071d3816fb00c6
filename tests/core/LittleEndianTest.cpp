// The little-endian loads and stores: byte order, bytes with the top bit
// set (a signed char must not spread its sign), and unaligned positions.
#include <gtest/gtest.h>

#include <string.h>

#include "core/LittleEndian.h"

namespace {

TEST(LittleEndian, LoadsAndStoresLowestByteFirstAtAnyPosition) {
    // Odd positions inside a buffer of chars, as the callers hold them.
    const char bytes[] = {'\x00', '\x81', '\xF2', '\x03', '\xE4', '\x95', '\x06', '\xA7', '\xF8', '\x19'};
    EXPECT_EQ(0xF281u, LoadLittle16(bytes + 1));
    EXPECT_EQ(0xE403F281u, LoadLittle32(bytes + 1));
    EXPECT_EQ(0x19F8A70695E403F2ull, LoadLittle64(bytes + 2));

    struct Case {
        int width;
        uint64 value;
        const char* stored;
    } cases[] = {
        {2, 0xF281u, "\x81\xF2"},
        {4, 0xE403F281u, "\x81\xF2\x03\xE4"},
        {8, 0x19F8A70695E403F2ull, "\xF2\x03\xE4\x95\x06\xA7\xF8\x19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        char buffer[11];
        memset(buffer, 0x55, sizeof(buffer));
        if (c.width == 2) StoreLittle16(buffer + 1, static_cast<uint32>(c.value));
        if (c.width == 4) StoreLittle32(buffer + 1, static_cast<uint32>(c.value));
        if (c.width == 8) StoreLittle64(buffer + 1, c.value);
        EXPECT_EQ(0, memcmp(buffer + 1, c.stored, static_cast<size_t>(c.width)));
        // Nothing outside the field is touched.
        EXPECT_EQ(0x55, buffer[0]);
        EXPECT_EQ(0x55, buffer[1 + c.width]);
    }
    // A 16-bit store takes the low half of a wider value.
    char two[2];
    StoreLittle16(two, 0xABCD1234u);
    EXPECT_EQ(0x1234u, LoadLittle16(two));
}

}  // namespace
