// Archives of zstd frames made by libzstd (the builder's encoder), read back
// by ArchiveReader: chained and independent layouts across block sizes,
// units kept whole and decoded again, the reader's memory, and a frame that
// needs more history than the layout gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PayloadFixture.h"
#include "builder/encoder/ZstdEncoder.h"
#include "format/ArchiveCodec.h"
#include "format/ArchiveReader.h"
#include "format/PayloadWriter.h"

using namespace fixture;

namespace {

// Compresses each block as the builder does: with its history in front.
struct Encoding {
    ArchiveCodec codec;
    lanthorn::ZstdEncoder encoder{3, 20};
    std::string stream;  // the decoded bytes so far
    int64 extraHistory = 0;  // more history than the layout gives (damage)
};

void EncodeChained(const char* data, int32 size, String& out, void* context) {
    Encoding& e = *static_cast<Encoding*>(context);
    int64 history = e.codec.HistoryOf(size, int64(e.stream.size())) + e.extraHistory;
    if (history > int64(e.stream.size())) history = int64(e.stream.size());
    std::string input = e.stream.substr(e.stream.size() - size_t(history)) + std::string(data, size_t(size));
    std::vector<uint8_t> frame =
        e.encoder.Encode(reinterpret_cast<const uint8_t*>(input.data()), input.size(), size_t(history));
    out = String(reinterpret_cast<const char*>(frame.data()), int32(frame.size()));
    e.stream.append(data, size_t(size));
}

struct Archive {
    std::string bytes;
    PayloadHeader header;
    InstallerSettings settings;
};

struct FileSpec {
    std::string name;
    std::string content;
};

Archive MakeArchive(const std::vector<FileSpec>& files, int32 blockSize, ZstdLayout layout, int64 extraHistory = 0) {
    Encoding e;
    e.codec.kind = ArchiveCodecKind::Zstd;
    e.codec.window = kMinZstdWindow;
    e.codec.layout = layout;
    e.extraHistory = extraHistory;
    Archive a;
    ArchiveWriter writer(blockSize, EncodeChained, &e);
    for (const FileSpec& f : files) {
        ArchiveFileRecord r;
        r.name = S(f.name);
        writer.AddUnit(EncodeFileUnit(r, f.content.data(), int32(f.content.size())));
        a.header.fileSizes.Append(int32(f.content.size()));
    }
    writer.Finish();
    a.bytes = Std(writer.Archive());
    a.header.fileCount = int32(files.size());
    a.header.archiveSize = int32(a.bytes.size());
    a.settings.flags = SettingsFlag::VerifyChecksums | SettingsFlag::CompressedArchive | SettingsFlag::ZstdArchive;
    a.settings.extension.Add(ExtensionTag::ArchiveCodec, EncodeArchiveCodec(e.codec));
    return a;
}

// Text, noise, and stretches of both repeated far apart: references reach
// across blocks and into the history.
std::vector<FileSpec> SampleFiles() {
    std::mt19937 random(5);
    std::string noise(300000, '\0');
    for (char& c : noise) c = char(random());
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i % 1500) + " of the text\n";
    const std::string large = noise + text.substr(0, 500000) + noise.substr(1000, 200000) + text.substr(300000) + noise;
    return {{"a.txt", "alpha"}, {"text.txt", text}, {"empty", ""}, {"large.bin", large}, {"z.bin", noise}};
}

struct StringSink : ByteSink {
    std::string bytes;
    bool Take(const void* data, int32 count) override {
        bytes.append(static_cast<const char*>(data), size_t(count));
        return true;
    }
};

// Reads every record; each content is delivered twice and must come out
// the same both times.
std::vector<std::string> ReadAll(const Archive& a, int32 limit, int& code, int64& peak) {
    std::vector<std::string> contents;
    code = CorruptCodeOf([&] {
        PayloadCursor cursor(a.bytes.data(), int64(a.bytes.size()));
        ArchiveReader reader(cursor, a.header, a.settings);
        reader.SetWholeUnitLimit(limit);
        ArchiveFileRecord record;
        ByteSource* content;
        while (reader.Next(record, content)) {
            StringSink first, second;
            EXPECT_TRUE(content->Deliver(first));
            EXPECT_TRUE(content->Deliver(second));
            EXPECT_TRUE(first.bytes == second.bytes);
            contents.push_back(Std(record.name) + "=" + first.bytes);
        }
        peak = reader.BufferPeak();
    });
    return contents;
}

TEST(ZstdArchiveTest, ChainedAndIndependentFramesReadBack) {
    const std::vector<FileSpec> files = SampleFiles();
    const int64 window = kMinZstdWindow;
    for (ZstdLayout layout : {ZstdLayout::Chained, ZstdLayout::Independent})
    for (int32 blockSize : {4096, 100000, int32(window / 2), int32(window)}) {
        const Archive a = MakeArchive(files, blockSize, layout);
        for (int32 limit : {ArchiveReader::kDefaultWholeUnitLimit, int32(-1), int32(40)}) {
            SCOPED_TRACE(std::string(ZstdLayoutName(layout)) + " blocks of " + std::to_string(blockSize) + " limit " +
                         std::to_string(limit));
            int code = -1;
            int64 peak = 0;
            std::vector<std::string> contents = ReadAll(a, limit, code, peak);
            EXPECT_EQ(0, code);
            ASSERT_EQ(files.size(), contents.size());
            for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(files[i].name + "=" + files[i].content == contents[i]);
            // Decoded bytes, history and the replay of a unit not kept stay
            // within a few windows, however large the units; a unit kept
            // whole adds its own size.
            EXPECT_LE(peak, 6 * window + (limit > 40 ? int64(files[3].content.size()) * 2 : 0));
        }
    }
}

TEST(ZstdArchiveTest, ChainingFindsTheBytesOfEarlierBlocks) {
    // Noise repeated some 800 KB later: chained frames of half the window
    // reach it in the block before, independent ones cannot.
    const std::vector<FileSpec> files = SampleFiles();
    const int32 half = int32(kMinZstdWindow / 2);
    const size_t chained = MakeArchive(files, half, ZstdLayout::Chained).bytes.size();
    const size_t independent = MakeArchive(files, half, ZstdLayout::Independent).bytes.size();
    EXPECT_LT(chained * 5, independent * 4) << chained << " against " << independent;
}

TEST(ZstdArchiveTest, FrameThatNeedsMoreHistoryIsDamage) {
    // Compressed against more of the stream than the window leaves room
    // for: the decoder is not given those bytes and the block does not
    // decode.
    const Archive a = MakeArchive(SampleFiles(), 65536, ZstdLayout::Independent, 300000);
    int code = -1;
    int64 peak = 0;
    ReadAll(a, ArchiveReader::kDefaultWholeUnitLimit, code, peak);
    EXPECT_EQ(60, code);
}

}  // namespace
