// The archive of file records: written by ArchiveWriter, read back by
// ArchiveReader, and every damage answered by its code, each read with the
// blocks decoded on the reading thread and with the next one decoded ahead
// on a thread of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PayloadFixture.h"
#include "format/ArchiveReader.h"
#include "format/PayloadWriter.h"
#include "support/TestDecodeThread.h"

using namespace fixture;

namespace {

// Files are encoded into an archive in memory and read back through the real reader. MakeArchive
// turns FileSpec entries into units, lets ArchiveWriter pack them into blocks, and fills in the
// header and settings that describe the result; a null encoder stores the blocks plain, while this
// one wraps them with LiteralBlock. ReadAll then walks the bytes with a cursor and an
// ArchiveReader and turns a corrupt code into a number, 0 meaning none. The damage tests change
// the bytes, header or settings between those two steps.
void LiteralEncoder(const char* data, int32 size, String& out, void*) {
    out = S(LiteralBlock(std::string(data, size_t(size))));
}

void RawZstdEncoder(const char* data, int32 size, String& out, void*) {
    out = S(RawZstdFrame(std::string(data, size_t(size))));
}

// How the test archives are stored: plain, classic blocks of literal runs,
// zstd frames of raw blocks.
enum class Codec { Stored, Classic, Zstd };
const Codec kCodecs[] = {Codec::Stored, Codec::Classic, Codec::Zstd};
const char* NameOf(Codec c) { return c == Codec::Stored ? "stored" : c == Codec::Classic ? "classic" : "zstd"; }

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

Archive MakeArchive(const std::vector<FileSpec>& files, int32 blockSize, Codec codec) {
    Archive a;
    ArchiveWriter writer(blockSize,
                         codec == Codec::Classic ? LiteralEncoder : codec == Codec::Zstd ? RawZstdEncoder : nullptr,
                         nullptr);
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
    a.settings.flags = SettingsFlag::VerifyChecksums | (codec != Codec::Stored ? SettingsFlag::CompressedArchive : 0) |
                       (codec == Codec::Zstd ? SettingsFlag::ZstdArchive : 0);
    return a;
}

Archive MakeArchive(const std::vector<FileSpec>& files, int32 blockSize, bool compressed) {
    return MakeArchive(files, blockSize, compressed ? Codec::Classic : Codec::Stored);
}

std::vector<FileSpec> SampleFiles() {
    // The sizes are 5, 1003 and 0 bytes. 1003 is above every block size of the round-trip test
    // except 1 << 20, so that content must cross blocks there, and the last file covers a unit
    // without content. Flags 0x3 make the icon part of the unit; flags 0 leave it out.
    return {{"a.txt", "alpha", 0x3}, {"bin\\big.bin", std::string(1000, 'x') + "end", 0}, {"empty", "", 0x20}};
}

// Collects what a content source delivers.
struct StringSink : ByteSink {
    std::string bytes;
    bool Take(const void* data, int32 count) override {
        bytes.append(static_cast<const char*>(data), size_t(count));
        return true;
    }
};

std::string Delivered(ByteSource& content) {
    StringSink sink;
    EXPECT_TRUE(content.Deliver(sink));
    EXPECT_EQ(size_t(content.Size()), sink.bytes.size());
    return sink.bytes;
}

// Units up to the limit are kept whole; larger ones are streamed and decoded
// again for their content. A limit of -1 streams every unit.
const int32 kEveryUnitKept = ArchiveReader::kDefaultWholeUnitLimit;
const int32 kEveryUnitStreamed = -1;

// Both ways of reading: on the reading thread alone, and decoding ahead.
const bool kAhead[] = {false, true};
const char* NameOf(bool ahead) { return ahead ? "decoded ahead" : "decoded in turn"; }

std::vector<std::string> ReadAll(const Archive& a, int* code = nullptr, int32 limit = kEveryUnitKept,
                                 bool ahead = false) {
    std::vector<std::string> contents;
    test_support::TestDecodeThread thread;
    int c = CorruptCodeOf([&] {
        PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
        ArchiveReader reader(cursor, a.header, a.settings);
        if (ahead) reader.DecodeAhead(thread);
        reader.SetWholeUnitLimit(limit);
        ArchiveFileRecord record;
        ByteSource* content;
        while (reader.Next(record, content)) contents.push_back(Std(record.name) + "=" + Delivered(*content));
    });
    if (code) *code = c;
    return contents;
}

// A payload of the old kind: each record's texts are converted as it is
// read (a name in Windows-1251 here), its content stays as it was, and the
// converter is applied once.
TEST(ArchiveTest, RecordTextsOfAnOldPayloadAreConverted) {
    Archive a = MakeArchive({{"\xCF\xF0\xE8\xE2\xE5\xF2.txt", "\xCF\xF0", 0}, {"a.txt", "alpha", 0}}, 64, false);
    a.settings.storedTextToUtf8 = Cp1251ToUtf8;
    for (int32 limit : {kEveryUnitKept, kEveryUnitStreamed}) {
        PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
        ArchiveReader reader(cursor, a.header, a.settings);
        reader.SetWholeUnitLimit(limit);
        ArchiveFileRecord record;
        ByteSource* content;
        ASSERT_TRUE(reader.Next(record, content));
        EXPECT_STREQ("Привет.txt", record.name.CStr());
        EXPECT_STREQ("%InstallDir%\\sub\\", record.destination.CStr());
        EXPECT_EQ("\xCF\xF0", Delivered(*content));
        ASSERT_TRUE(reader.Next(record, content));
        EXPECT_STREQ("a.txt", record.name.CStr());
    }
}

TEST(ArchiveTest, RecordsReadBackAcrossBlockSizes) {
    for (bool ahead : kAhead)
    for (int32 limit : {kEveryUnitKept, kEveryUnitStreamed, 40})
    for (Codec codec : kCodecs) {
        for (int32 blockSize : {16, 17, 64, 100, 1000, 1 << 20}) {
            SCOPED_TRACE(std::to_string(blockSize) + " " + NameOf(codec) + " limit " + std::to_string(limit) + " " +
                         NameOf(ahead));
            Archive a = MakeArchive(SampleFiles(), blockSize, codec);
            int code = -1;
            std::vector<std::string> contents = ReadAll(a, &code, limit, ahead);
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
    // Arguments are stored even without shortcut flags; reading them correctly here shows that the
    // missing icon shifted nothing.
    EXPECT_EQ("-a", Std(r.shortcutArguments));
    EXPECT_EQ(1, reader.Index());
}

TEST(ArchiveTest, UnitLengthNeverStraddlesABlock) {
    // Block size 20 with units of varying length: every block boundary that
    // falls near a unit start is moved before the length field.
    std::vector<FileSpec> files;
    // Content lengths run from 0 to 29, so successive units start at shifting positions within the
    // 20-byte blocks.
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
    // The same code whether the unit is kept whole or streamed, and whether
    // the blocks are decoded ahead or not.
    for (bool ahead : kAhead)
    for (int32 limit : {kEveryUnitKept, kEveryUnitStreamed})
    for (const Case& c : cases) {
        Archive a = good;
        c.damage(a);
        int code = -1;
        ReadAll(a, &code, limit, ahead);
        EXPECT_EQ(c.code, code) << c.what << " limit " << limit << " " << NameOf(ahead);
    }
    // A zstd frame that does not decode: the same code as a classic block.
    const Archive zstd = MakeArchive(SampleFiles(), 1 << 20, Codec::Zstd);
    struct ZstdCase {
        const char* what;
        size_t at;  // in the frame
        char change;
    } zstdCases[] = {
        {"frame magic", 0, 1},
        {"reserved bit of the frame header", 4, 8},
        {"content size one more than the frame holds", 5, 1},
        {"raw block longer than the frame", 9, 8},
    };
    for (bool ahead : kAhead)
    for (int32 limit : {kEveryUnitKept, kEveryUnitStreamed})
    for (const ZstdCase& c : zstdCases) {
        Archive a = zstd;
        a.bytes[8 + c.at] = char(a.bytes[8 + c.at] + c.change);
        Put32(a.bytes, 4, PayloadChecksum(a.bytes.data() + 8, Get32(a.bytes, 0)));
        int code = -1;
        ReadAll(a, &code, limit, ahead);
        EXPECT_EQ(60, code) << c.what << " limit " << limit << " " << NameOf(ahead);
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
    for (bool ahead : kAhead)
    for (int32 limit : {kEveryUnitKept, kEveryUnitStreamed})
    for (const StoredCase& c : storedCases) {
        Archive a = stored;
        a.settings.flags &= ~SettingsFlag::VerifyChecksums;
        c.damage(a);
        int code = -1;
        ReadAll(a, &code, limit, ahead);
        EXPECT_EQ(c.code, code) << c.what << " limit " << limit << " " << NameOf(ahead);
    }
}

TEST(ArchiveTest, LargeFilesAreReadWithBuffersOfAFewBlocks) {
    // 20 MiB in one file between two small ones, in 1 MiB blocks: the reader
    // never holds more than a few blocks, however large the file or the
    // archive, and the content comes out whole each time it is delivered.
    const int32 block = 1 << 20;
    std::string big(20u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
    Archive a = MakeArchive({{"a", "first", 0}, {"big.bin", big, 0}, {"z", "last", 0}}, block, false);
    for (bool ahead : kAhead) {
    SCOPED_TRACE(NameOf(ahead));
    test_support::TestDecodeThread thread;
    int code = CorruptCodeOf([&] {
        PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
        ArchiveReader reader(cursor, a.header, a.settings);
        if (ahead) reader.DecodeAhead(thread);
        ArchiveFileRecord record;
        ByteSource* content;
        ASSERT_TRUE(reader.Next(record, content));
        EXPECT_EQ("first", Delivered(*content));
        ASSERT_TRUE(reader.Next(record, content));
        EXPECT_EQ("big.bin", Std(record.name));
        EXPECT_EQ("%InstallDir%\\sub\\", Std(record.destination));  // read past the content
        EXPECT_TRUE(big == Delivered(*content));
        EXPECT_TRUE(big == Delivered(*content));
        ASSERT_TRUE(reader.Next(record, content));
        EXPECT_EQ("last", Delivered(*content));
        EXPECT_FALSE(reader.Next(record, content));
        // Decoding ahead holds one block more.
        EXPECT_LE(reader.BufferPeak(), (ahead ? 7 : 6) * int64(block));
    });
    EXPECT_EQ(0, code);
    if (ahead) {
        EXPECT_EQ(1, thread.starts);
        EXPECT_GT(thread.given, 40);  // the blocks of both deliveries too
    }
    }
}

TEST(ArchiveTest, StreamedContentThatChangedSinceItWasCheckedIsDamaged) {
    // The archive's bytes change between the check and the delivery (the
    // installer file replaced under the run): the delivery fails as damaged
    // rather than handing out other bytes.
    for (bool ahead : kAhead) {
    SCOPED_TRACE(NameOf(ahead));
    Archive a = MakeArchive({{"f", std::string(300, 'k'), 0}}, 64, false);
    a.settings.flags &= ~SettingsFlag::VerifyChecksums;
    test_support::TestDecodeThread thread;
    int code = CorruptCodeOf([&] {
        PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
        ArchiveReader reader(cursor, a.header, a.settings);
        if (ahead) reader.DecodeAhead(thread);
        reader.SetWholeUnitLimit(kEveryUnitStreamed);
        ArchiveFileRecord record;
        ByteSource* content;
        ASSERT_TRUE(reader.Next(record, content));
        a.bytes[a.bytes.find("kkkkkkkk")] = 'K';
        StringSink sink;
        EXPECT_FALSE(content->Deliver(sink));
        EXPECT_TRUE(content->Damaged());
    });
    EXPECT_EQ(0, code);
    }
}

}  // namespace
