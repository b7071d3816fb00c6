// The text of the installation journal: records of any bytes read back as
// written, and a journal that a stopped process or a damaged disk left is
// read up to its last whole record and no further.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/JournalText.h"

namespace {

struct Parsed {
    bool ok = false;
    std::string encoding;
    std::vector<std::vector<std::string>> records;  // the kind, then the four fields
};

Parsed Parse(const std::string& text) {
    Parsed parsed;
    String encoding;
    Array<JournalRecord> records;
    parsed.ok = ParseJournalText(String(text.data(), static_cast<int32>(text.size())), encoding, records);
    parsed.encoding = encoding.CStr();
    for (const JournalRecord& record : records) {
        std::vector<std::string> fields = {std::string(1, record.kind)};
        for (const String& field : record.fields) fields.push_back(std::string(field.CStr(), field.Length()));
        parsed.records.push_back(fields);
    }
    return parsed;
}

std::string Line(char kind, std::vector<std::string> fields) {
    std::vector<String> values;
    for (const std::string& field : fields) values.push_back(String(field.data(), static_cast<int32>(field.size())));
    String line = JournalLine(kind, values.data(), static_cast<int32>(values.size()));
    return std::string(line.CStr(), line.Length());
}

std::string Header() {
    String header = JournalHeader("cp1252");
    return header.CStr();
}

TEST(JournalTextTest, RecordsOfAnyBytesReadBackAsWritten) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::string text = Header() + Line('F', {"C:\\Program Files\\Tool\\tool.exe"}) +
                             Line('V', {"HKEY_CLASSES_ROOT\\.tool", "", "1", everyByte}) +
                             Line('B', {"C:\\Tool\\a 100%.txt", "C:\\Tool\\~lanthorn-0123456789abcdef.bak"}) +
                             Line('T', {"53", "Remove <product>?\r\n\tAll of it?"}) + Line('C', {});
    EXPECT_EQ("LANTHORN JOURNAL 1\tcp1252\r\n", Header());
    // Nothing inside a field can break a line or a field apart.
    const std::string line = Line('V', {"a", "b", "c", everyByte});
    EXPECT_EQ(5, std::count(line.begin(), line.end(), '\t'));
    EXPECT_EQ(line.size() - 1, line.find('\n'));

    Parsed parsed = Parse(text);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ("cp1252", parsed.encoding);
    std::vector<std::vector<std::string>> expected = {
        {"F", "C:\\Program Files\\Tool\\tool.exe", "", "", ""},
        {"V", "HKEY_CLASSES_ROOT\\.tool", "", "1", everyByte},
        {"B", "C:\\Tool\\a 100%.txt", "C:\\Tool\\~lanthorn-0123456789abcdef.bak", "", ""},
        {"T", "53", "Remove <product>?\r\n\tAll of it?", "", ""},
        {"C", "", "", "", ""},
    };
    EXPECT_EQ(expected, parsed.records);
}

// Each case damages the journal of three records; the reading keeps the
// records before the damage.
TEST(JournalTextTest, ReadingStopsAtTheFirstRecordThatIsNotWhole) {
    const std::string first = Line('D', {"C:\\Tool"});
    const std::string second = Line('F', {"C:\\Tool\\a.txt"});
    const std::string third = Line('F', {"C:\\Tool\\b.txt"});
    const std::string whole = Header() + first + second + third;
    auto flipped = [](std::string line, size_t at) {
        line[at] ^= 1;
        return line;
    };
    struct Case {
        const char* what;
        std::string text;
        size_t kept;
    } cases[] = {
        {"whole", whole, 3},
        {"the last record cut short", whole.substr(0, whole.size() - 5), 2},
        {"the last record without its CR", whole.substr(0, whole.size() - 2) + "\n", 2},
        {"the last line break missing", whole.substr(0, whole.size() - 2), 2},
        {"a byte of the middle record's path changed", Header() + first + flipped(second, 14) + third, 1},
        {"a digit of the middle record's check changed", Header() + first + flipped(second, 3) + third, 1},
        {"an empty line in the middle", Header() + first + "\r\n" + second + third, 1},
        {"a record in another form", Header() + first + "00000000\tf\tC:\\x\r\n" + second, 1},
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(c.text);
        EXPECT_TRUE(parsed.ok) << c.what;
        EXPECT_EQ(c.kept, parsed.records.size()) << c.what;
    }
    // A line whose check matches but whose escape is not one this writer
    // makes.
    std::string badEscape = "F\t%G1";
    std::string line = String::Hex(Crc32(badEscape.data(), static_cast<int32>(badEscape.size())), 8).CStr();
    EXPECT_EQ(0u, Parse(Header() + line + "\t" + badEscape + "\r\n").records.size());

    // Not a journal at all: no records are taken from it.
    for (const std::string& text : {std::string(), std::string("LANTHORN JOURNAL 2\tcp1252\r\n") + first,
                                    std::string("LANTHORN JOURNAL 1\tcp1252"), std::string("LANTHORN JOURNAL 1\t\r\n"),
                                    std::string("C:\\Tool\\a.txt\r\n\r\n[Strings]\r\n")}) {
        EXPECT_FALSE(Parse(text).ok) << text;
    }
}

TEST(JournalTextTest, CheckIsTheCrcOfZipAndPng) {
    EXPECT_EQ(0xCBF43926u, Crc32("123456789", 9));
    EXPECT_EQ(0u, Crc32("", 0));
}

}  // namespace
