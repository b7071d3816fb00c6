// Damaged archives end the installation with their numbered code, and what
// was written before the damage is whole: the file ahead of it is complete,
// the damaged one is not there, and nothing is left half-written beside
// them. Each case runs as a death test in a child process that installs into
// a folder named after the case, which the parent then inspects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "support/TestRun.h"
#include "PayloadFixture.h"
#include "ScratchFolder.h"
#include "app/common/CrashReport.h"
#include "app/common/GuardedDecodeThread.h"
#include "app/install/ProductFiles.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/PayloadWriter.h"

using namespace files_test;

namespace {

const char kGood[] = "good content";
const char kBad[] = "bad content";

std::string Le32(uint32 value) {
    std::string bytes(4, '\0');
    fixture::Put32(bytes, 0, value);
    return bytes;
}

// One block: stored length, checksum of the stored bytes, the bytes.
std::string Block(const std::string& stored) {
    return Le32(uint32(stored.size())) + Le32(PayloadChecksum(stored.data(), int64(stored.size()))) + stored;
}

std::string Unit(const ArchiveFile& file) {
    return fixture::Std(EncodeFileUnit(file.record, file.content.data(), int32(file.content.size())));
}

// good.txt and bad.txt, each in a block of its own; `damage` changes the
// pieces before they are joined.
struct Pieces {
    ArchiveFile good = File("good.txt", kGood);
    ArchiveFile bad = File("bad.txt", kBad);
    std::string goodBlock;
    std::string badBlock;
    std::string tail;
    bool compressed = false;
    std::vector<int32> sizes;
};

TestArchive Join(Pieces& p, const std::function<void(Pieces&)>& beforeBlocks,
                 const std::function<void(Pieces&)>& afterBlocks) {
    if (beforeBlocks) beforeBlocks(p);
    auto stored = [&](const std::string& unit) { return p.compressed ? fixture::LiteralBlock(unit) : unit; };
    p.goodBlock = Block(stored(Unit(p.good)));
    p.badBlock = Block(stored(Unit(p.bad)));
    p.sizes = {int32(p.good.content.size()), int32(p.bad.content.size())};
    if (afterBlocks) afterBlocks(p);
    TestArchive archive;
    archive.bytes = p.goodBlock + p.badBlock + p.tail;
    archive.header.fileCount = int32(p.sizes.size());
    for (int32 size : p.sizes) archive.header.fileSizes.Append(size);
    archive.header.archiveSize = int32(archive.bytes.size());
    return archive;
}

struct Damage {
    const char* name;
    int code;
    uint64 flags;
    std::function<void(Pieces&)> beforeBlocks;  // changes the records
    std::function<void(Pieces&)> afterBlocks;   // changes the stored blocks
    bool badWritten;                            // the damage lies behind the second file
};

const Damage kDamages[] = {
    {"EmptyBlock", 61, 0, nullptr, [](Pieces& p) { fixture::Put32(p.badBlock, 0, 0); }, false},
    {"NegativeBlock", 61, 0, nullptr, [](Pieces& p) { fixture::Put32(p.badBlock, 0, 0x80000000u); }, false},
    {"BlockBeyondArchive", 63, 0, nullptr,
     [](Pieces& p) { fixture::Put32(p.badBlock, 0, uint32(p.badBlock.size() - 8 + 1)); }, false},
    {"BlockChecksum", 62, SettingsFlag::VerifyChecksums, nullptr, [](Pieces& p) { p.badBlock.back() ^= 1; }, false},
    {"BlockDoesNotDecompress", 60, SettingsFlag::CompressedArchive, [](Pieces& p) { p.compressed = true; },
     [](Pieces& p) { p.badBlock = Block("this is no compressed block"); }, false},
    {"EmptyName", 70, 0, [](Pieces& p) { p.bad.record.name = ""; }, nullptr, false},
    {"NegativeSize", 71, 0, nullptr, [](Pieces& p) { p.sizes[1] = -1; }, false},
    {"SizeAboveLimit", 72, 0, nullptr, [](Pieces& p) { p.sizes[1] = 0x40000001; }, false},
    {"ArchiveLeftOver", 80, 0, nullptr, [](Pieces& p) { p.tail = Block("extra"); }, true},
    {"DecodedLeftOver", 83, 0, nullptr,
     [](Pieces& p) { p.badBlock = Block(Unit(p.bad) + "xyz"); }, true},
    {"ContentChecksum", 100, 0, nullptr,
     [](Pieces& p) {
         size_t at = p.badBlock.find(kBad);
         p.badBlock[at] ^= 1;
     },
     false},
    {"KindWithoutFolder", 110, 0, [](Pieces& p) { p.bad.record.kind = 3; }, nullptr, false},
};

std::string CaseFolder(const char* name) {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "lanthorn-files-damaged-" + name;
}

class DamagedArchiveTest : public testing::TestWithParam<Damage> {
protected:
    // Runs in the parent and again in the child: both see the same folder.
    void SetUp() override {
        folder = CaseFolder(GetParam().name).c_str();
        RemoveTreeForTest(folder);
        CreateDirectoryA(folder.CStr(), nullptr);
        PrepareInstallation(folder, folder, folder, GetParam().flags);
    }
    void TearDown() override { RemoveTreeForTest(folder); }

    String folder;
};

TEST_P(DamagedArchiveTest, EndsWithItsCodeAndLeavesNothingHalfWritten) {
    const Damage& damage = GetParam();
    Pieces pieces;
    TestArchive archive = Join(pieces, damage.beforeBlocks, damage.afterBlocks);
    EXPECT_EXIT(Install(archive), testing::ExitedWithCode(1),
                "Error code: " + std::to_string(damage.code) + "\\s");

    std::vector<std::string> names = FilesIn(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(damage.badWritten ? (std::vector<std::string>{"bad.txt", "good.txt"})
                                : std::vector<std::string>{"good.txt"},
              names);
    EXPECT_EQ(kGood, ReadBytes(folder + "\\good.txt"));
    if (damage.badWritten) {
        EXPECT_EQ(kBad, ReadBytes(folder + "\\bad.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, DamagedArchiveTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A decoding thread that crashes on its second block: the crash filter ends
// that thread alone, and the reading ends with the block's code, on the
// thread that reads, instead of waiting for it for ever.
class CrashingDecodeThread : public GuardedDecodeThread {
public:
    void WaitForWork() override {
        if (++blocks_ == 3) *static_cast<volatile int*>(nullptr) = 1;
        GuardedDecodeThread::WaitForWork();
    }

private:
    int blocks_ = 0;
};

int CrashReportHandler(const CrashRecord&) { return 1; }

TEST(DamagedInput, CrashWhileDecodingAheadEndsWithTheBlockCode) {
    Pieces pieces;
    TestArchive archive = Join(pieces, nullptr, nullptr);
    InstallerSettings settings;
    EXPECT_EXIT(
        {
            SetCrashHandler(CrashReportHandler);
            CrashingDecodeThread thread;
            PayloadCursor cursor(archive.bytes.data(), int64(archive.bytes.size()));
            ArchiveReader reader(cursor, archive.header, settings);
            reader.DecodeAhead(thread);
            ArchiveFileRecord record;
            ByteSource* content = nullptr;
            while (reader.Next(record, content)) {
            }
            fprintf(stderr, "read to the end\n");
            exit(2);
        },
        testing::ExitedWithCode(1), "Error code: 60\\s");
}

TEST(DamagedInput, NegativeWriteSize) {
    EXPECT_EXIT(
        {
            String failure;
            bool replaced = false;
            WriteProductFile(test_support::NewRun(), "C:\\never.txt", "", -1, DateTime{2020, 1, 1, 0, 0, 0}, failure,
                             0xFFFFFFFFu, false, replaced);
        },
        testing::ExitedWithCode(1), "Error code: 5\\s");
}

TEST(DamagedInput, DeletionRuleDateThatIsNoDate) {
    String folder = CaseFolder("DeletionDate").c_str();
    RemoveTreeForTest(folder);
    CreateDirectoryA(folder.CStr(), nullptr);
    WriteBytes(folder + "\\victim.txt", "x");
    PrepareInstallation(folder, folder, folder, 0);
    FileDeletion* rule = Settings().deletionRules.AppendNew();
    rule->pattern = "victim.txt";
    rule->condition = 1;
    rule->value = "soon";
    EXPECT_EXIT(DeleteBeforeInstall(CurrentRun()), testing::ExitedWithCode(1), "Error code: 65\\s");
    EXPECT_TRUE(PathExists(folder + "\\victim.txt"));
    RemoveTreeForTest(folder);
}

}  // namespace
