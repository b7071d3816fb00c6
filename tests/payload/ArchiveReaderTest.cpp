// The archive of file records: written by ArchiveWriter, read back by
// ArchiveReader, and every damage answered by its code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PayloadFixture.h"
#include "format/ArchiveReader.h"
#include "format/PayloadWriter.h"

using namespace fixture;

namespace {

void LiteralEncoder(const char* data, int32 size, String& out, void*) {
    out = S(LiteralBlock(std::string(data, size_t(size))));
}

struct Archive {
    std::string bytes;
    PayloadHeader header;
    InstallerSettings settings;
};

struct FileSpec {
    std::string name;
    std::string content;
    uint32 flags;
};

Archive MakeArchive(const std::vector<FileSpec>& files, int32 blockSize, bool compressed) {
    Archive a;
    ArchiveWriter writer(blockSize, compressed ? LiteralEncoder : nullptr, nullptr);
    for (const FileSpec& f : files) {
        ArchiveFileRecord r;
        r.name = S(f.name);
        r.kind = 0;
        r.flags = f.flags;
        r.time = TimeRecord{2024, 2, 29, 23, 59, 58};
        r.description = "title";
        r.shortcutIcon = "icon.ico";
        r.shortcutArguments = "-a";
        r.destination = "%InstallDir%\\sub\\";
        r.shortcutWorkingFolder = "work";
        writer.AddUnit(EncodeFileUnit(r, f.content.data(), int32(f.content.size())));
        a.header.fileSizes.Append(int32(f.content.size()));
    }
    writer.Finish();
    a.bytes = Std(writer.Archive());
    a.header.fileCount = int32(files.size());
    a.header.archiveSize = int32(a.bytes.size());
    a.settings.flags = SettingsFlag::VerifyChecksums | (compressed ? SettingsFlag::CompressedArchive : 0);
    return a;
}

std::vector<FileSpec> SampleFiles() {
    return {{"a.txt", "alpha", 0x3}, {"bin\\big.bin", std::string(1000, 'x') + "end", 0}, {"empty", "", 0x20}};
}

std::vector<std::string> ReadAll(const Archive& a, int* code = nullptr) {
    std::vector<std::string> contents;
    int c = CorruptCodeOf([&] {
        PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
        ArchiveReader reader(cursor, a.header, a.settings);
        ArchiveFileRecord record;
        const char* content;
        int32 size;
        while (reader.Next(record, content, size)) contents.push_back(Std(record.name) + "=" + std::string(content, size_t(size)));
    });
    if (code) *code = c;
    return contents;
}

TEST(ArchiveTest, RecordsReadBackAcrossBlockSizes) {
    for (bool compressed : {false, true}) {
        for (int32 blockSize : {16, 17, 64, 100, 1000, 1 << 20}) {
            SCOPED_TRACE(std::to_string(blockSize) + (compressed ? " compressed" : " stored"));
            Archive a = MakeArchive(SampleFiles(), blockSize, compressed);
            int code = -1;
            std::vector<std::string> contents = ReadAll(a, &code);
            EXPECT_EQ(0, code);
            ASSERT_EQ(3u, contents.size());
            EXPECT_EQ("a.txt=alpha", contents[0]);
            EXPECT_EQ("bin\\big.bin=" + std::string(1000, 'x') + "end", contents[1]);
            EXPECT_EQ("empty=", contents[2]);
        }
    }
}

TEST(ArchiveTest, RecordFieldsAndOptionalIcon) {
    Archive a = MakeArchive(SampleFiles(), 64, false);
    PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
    ArchiveReader reader(cursor, a.header, a.settings);
    ArchiveFileRecord r;
    const char* content;
    int32 size;
    ASSERT_TRUE(reader.Next(r, content, size));
    EXPECT_EQ(3u, r.flags);
    EXPECT_EQ(0xFFFFFFFFu, r.attributes);
    EXPECT_EQ(2024, r.time.year);
    EXPECT_EQ(58, r.time.second);
    EXPECT_EQ("title", Std(r.description));
    EXPECT_EQ("icon.ico", Std(r.shortcutIcon));
    EXPECT_EQ("-a", Std(r.shortcutArguments));
    EXPECT_EQ("%InstallDir%\\sub\\", Std(r.destination));
    EXPECT_EQ("work", Std(r.shortcutWorkingFolder));
    ASSERT_TRUE(reader.Next(r, content, size));
    EXPECT_EQ("", Std(r.shortcutIcon));  // no shortcut flags: not stored
    EXPECT_EQ("-a", Std(r.shortcutArguments));
    EXPECT_EQ(1, reader.Index());
}

TEST(ArchiveTest, UnitLengthNeverStraddlesABlock) {
    // Block size 20 with units of varying length: every block boundary that
    // falls near a unit start is moved before the length field.
    std::vector<FileSpec> files;
    for (int i = 0; i < 30; ++i) files.push_back({"f" + std::to_string(i), std::string(size_t(i), 'q'), 0});
    Archive a = MakeArchive(files, 20, false);
    int code = -1;
    EXPECT_EQ(30u, ReadAll(a, &code).size());
    EXPECT_EQ(0, code);
}

TEST(ArchiveTest, DamageEndsWithItsCode) {
    const Archive good = MakeArchive(SampleFiles(), 1 << 20, true);
    const Archive stored = MakeArchive(SampleFiles(), 64, false);
    struct Case {
        const char* what;
        std::function<void(Archive&)> damage;
        int code;
    } cases[] = {
        {"stored length 0", [](Archive& a) { Put32(a.bytes, 0, 0); }, 61},
        {"negative stored length", [](Archive& a) { Put32(a.bytes, 0, 0xFFFFFFF0); }, 61},
        {"stored length beyond the archive", [](Archive& a) { Put32(a.bytes, 0, 0x7FFFFFFF); }, 63},
        {"block header cut off", [](Archive& a) { a.bytes.resize(a.bytes.size() - 2); a.header.archiveSize -= 2; }, 63},
        {"block checksum", [](Archive& a) { a.bytes[4] ^= 1; }, 62},
        {"block checksum ignored without the flag",
         [](Archive& a) {
             a.bytes[4] ^= 1;
             a.settings.flags &= ~SettingsFlag::VerifyChecksums;
         },
         0},
        {"block does not decompress",
         [](Archive& a) {
             a.bytes[8] ^= 1;  // the block's magic
             Put32(a.bytes, 4, PayloadChecksum(a.bytes.data() + 8, Get32(a.bytes, 0)));
         },
         60},
        {"bytes after the last file", [](Archive& a) { a.bytes += "junk"; }, 80},
        {"a file fewer than the archive holds", [](Archive& a) { a.header.fileCount = 2; }, 83},
        {"a file more than the archive holds",
         [](Archive& a) {
             a.header.fileCount = 4;
             a.header.fileSizes.Append(1);
         },
         114},
        {"size table disagrees with the unit", [](Archive& a) { a.header.fileSizes[0] = 4; }, 100},
        {"size beyond the unit", [](Archive& a) { a.header.fileSizes[0] = 400; }, 114},
    };
    for (const Case& c : cases) {
        Archive a = good;
        c.damage(a);
        int code = -1;
        ReadAll(a, &code);
        EXPECT_EQ(c.code, code) << c.what;
    }
    // An empty name, a changed content byte, a negative unit length, in a
    // stored archive where the bytes are plain.
    struct StoredCase {
        const char* what;
        std::function<void(Archive&)> damage;
        int code;
    } storedCases[] = {
        {"empty name", [](Archive& a) { a.bytes[8 + 4] = 0; }, 70},
        {"content checksum", [](Archive& a) { a.bytes[a.bytes.find("alpha")] = 'A'; }, 100},
        {"negative unit length", [](Archive& a) { Put32(a.bytes, 8, 0xFFFFFFFF); }, 114},
    };
    for (const StoredCase& c : storedCases) {
        Archive a = stored;
        a.settings.flags &= ~SettingsFlag::VerifyChecksums;
        c.damage(a);
        int code = -1;
        ReadAll(a, &code);
        EXPECT_EQ(c.code, code) << c.what;
    }
}

}  // namespace
