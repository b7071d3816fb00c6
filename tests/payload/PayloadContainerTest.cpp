// The payload container: checksum, bounded cursor, PE walk, header checks,
// settings block, uninstaller image and archive loading with volumes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "PayloadFixture.h"
#include "core/Sha256.h"
#include "format/PayloadContainer.h"
#include "format/SignedUninstaller.h"

using namespace fixture;

namespace {

class ContainerTest : public testing::Test {
protected:
    // Settings() refers to one object that outlives a test. It is reset on both sides so that no
    // test starts with, or leaves behind, values from another.
    void SetUp() override { Settings() = InstallerSettings(); }
    void TearDown() override { Settings() = InstallerSettings(); }
};

TEST(PayloadChecksumTest, SeedWordsSignedTailAndLength) {
    EXPECT_EQ(kPayloadChecksumSeed, PayloadChecksum(nullptr, 0));
    EXPECT_EQ(kPayloadChecksumSeed, PayloadChecksum("abc", 0));
    const byte word[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(kPayloadChecksumSeed + 0x04030201u + 4, PayloadChecksum(word, 4));
    const byte tail[6] = {0x01, 0x00, 0x00, 0x00, 0xFF, 0x80};
    EXPECT_EQ(kPayloadChecksumSeed + 1u - 1u - 128u + 6u, PayloadChecksum(tail, 6));

    // Fed in pieces at every split, the sum is the same.
    std::string data;
    for (int i = 0; i < 23; ++i) data += char(0xF0 + i);
    uint32 whole = PayloadChecksum(data.data(), int64(data.size()));
    for (size_t a = 0; a <= data.size(); ++a) {
        for (size_t b = a; b <= data.size(); b += 3) {
            PayloadChecksummer sum;
            sum.Update(data.data(), int64(a));
            sum.Update(data.data() + a, int64(b - a));
            sum.Update(data.data() + b, int64(data.size() - b));
            ASSERT_EQ(whole, sum.Finish()) << a << "," << b;
        }
    }

    // Word by word as the format says, against the summing in wider steps:
    // every length around those steps, at every alignment.
    std::string longer;
    for (int i = 0; i < 80; ++i) longer += char(i * 37 + 0x91);
    for (size_t start = 0; start < 4; ++start) {
        for (size_t n = 0; start + n <= longer.size(); ++n) {
            const byte* p = reinterpret_cast<const byte*>(longer.data() + start);
            uint32 expected = kPayloadChecksumSeed;
            size_t i = 0;
            for (; i + 4 <= n; i += 4) expected += p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (uint32(p[i + 3]) << 24);
            for (; i < n; ++i) expected += uint32(int32(int8_t(p[i])));
            if (n > 0) expected += uint32(n);
            ASSERT_EQ(expected, PayloadChecksum(p, int64(n))) << start << "+" << n;
        }
    }
}

TEST(PayloadCursorTest, ReadsStayInsideTheRange) {
    const char bytes[] = {'a', 'b', 0, 1, 0, 0, 0, 'c'};
    PayloadCursor cursor(bytes, sizeof(bytes));
    EXPECT_EQ("ab", Std(cursor.ReadText()));
    // ReadText also consumed the NUL, so the word starts at offset 3 and leaves only the 'c'.
    EXPECT_EQ(1u, cursor.ReadWord());
    EXPECT_EQ(1, cursor.Remaining());
    EXPECT_EQ(kCorruptPayloadOverrun, CorruptCodeOf([&] { cursor.ReadWord(); }));
    EXPECT_EQ(kCorruptPayloadOverrun, CorruptCodeOf([&] { cursor.ReadText(); }));  // no NUL before the end
    EXPECT_EQ(kCorruptPayloadOverrun, CorruptCodeOf([&] { cursor.ReadBlock(2); }));
    EXPECT_EQ(kCorruptPayloadOverrun, CorruptCodeOf([&] { cursor.ReadBlock(-1); }));
    // The failed reads above did not move the cursor, so the last byte can still be read.
    EXPECT_EQ("c", Std(cursor.ReadBlock(1)));
    EXPECT_EQ(kCorruptPayloadOverrun, CorruptCodeOf([&] { cursor.Seek(int64(1) << 40); }));
    cursor.SetOverrunCode(70);
    cursor.Seek(0);
    // The limit cuts the range just before the NUL at offset 2, so the text has no end inside it,
    // and the overrun is reported with the code set above.
    cursor.Limit(2);
    EXPECT_EQ(70, CorruptCodeOf([&] { cursor.ReadText(); }));
}

// ---------------------------------------------------------------------------

TEST_F(ContainerTest, ReadsAnInstallerThrough) {
    Installer installer = MakeInstaller(InstallerOptions());
    ReadInstaller read;
    ReadThrough(installer.file, read);
    // The index counts from 0, so this is the last of the four sections.
    EXPECT_EQ(3, read.section.index);
    EXPECT_EQ(4, read.section.sectionCount);
    EXPECT_EQ(kPayloadMagic, read.header.magic);
    EXPECT_EQ(2, read.header.fileCount);
    EXPECT_EQ(5, read.header.fileSizes[1]);
    // The checksum that the builder computed over the stub has to come back unchanged from the
    // header.
    EXPECT_EQ(installer.stubChecksum, read.header.stubChecksum);
    EXPECT_EQ("Example", Std(read.settings.productName));
}

TEST_F(ContainerTest, CursorOverTheLoadedImageCoversTheMappedBytes) {
    // An image laid out by virtual address: the cursor starts at the
    // section's address and stops at the smaller of its sizes.
    std::string image(0x3000, '\0');
    PayloadSection section;
    section.virtualAddress = 0x2000;
    section.rawSize = 0x400;
    section.virtualSize = 0x123;
    PayloadCursor cursor;
    PositionCursor(cursor, image.data(), section);
    EXPECT_EQ(reinterpret_cast<const byte*>(image.data()) + 0x2000, cursor.Start());
    // The virtual size 0x123 is smaller than the raw size 0x400 and wins.
    EXPECT_EQ(0x123, cursor.Length());
    // A virtual size of 0 does not count as the smaller one; the raw size is used instead of an
    // empty range.
    section.virtualSize = 0;
    PositionCursor(cursor, image.data(), section);
    EXPECT_EQ(0x400, cursor.Length());
}

TEST_F(ContainerTest, PeHeaderDamageEndsWithItsCode) {
    const std::string good = MakeInstaller(InstallerOptions()).file;
    // Offset 0x3C of the DOS header holds the position of the PE header.
    const uint32 pe = Get32(good, 0x3C);
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header, whose size is stored at pe + 0x14. Entries are 40 bytes long, so 3 * 40 reaches the
    // fourth, and offset 20 within it is the raw data offset.
    const uint32 table = pe + 0x18 + Get16(good, pe + 0x14);
    // Each case changes one thing and names the code the reader must end with. 0x3F is one less
    // than the 64 bytes of the DOS header, and the cut file ends 4 bytes into the fourth section
    // entry.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int code;
    } cases[] = {
        {"e_lfanew 0x3F", [](std::string& f) { Put16(f, 0x3C, 0x3F); }, 43},
        {"e_lfanew 0x1001", [](std::string& f) { Put16(f, 0x3C, 0x1001); }, 43},
        {"file shorter than the DOS header", [](std::string& f) { f.resize(0x3D); }, 43},
        {"3 sections", [&](std::string& f) { Put16(f, pe + 6, 3); }, 44},
        {"100 sections", [&](std::string& f) { Put16(f, pe + 6, 100); }, 44},
        {"section table beyond the file", [&](std::string& f) { f.resize(table + 3 * 40 + 4); }, 113},
        {"raw offset 0", [&](std::string& f) { Put32(f, table + 3 * 40 + 20, 0); }, 9},
        {"raw offset beyond the file", [&](std::string& f) { Put32(f, table + 3 * 40 + 20, 0x7FFFFF00); }, 10},
        {"section data size above the section", [&](std::string& f) { Put32(f, LastSectionRawOffset(f) + 20, 0x100000); }, 111},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so damage does not add up.
        std::string file = good;
        c.damage(file);
        ReadInstaller read;
        EXPECT_EQ(c.code, CorruptCodeOf([&] { ReadThrough(file, read); })) << c.what;
    }
}

TEST_F(ContainerTest, HeaderDamageEndsWithItsCode) {
    const std::string good = MakeInstaller(InstallerOptions()).file;
    // The payload header lies at the start of the last section, so the offsets in the cases below
    // are relative to this.
    const uint32 raw = LastSectionRawOffset(good);
    // The settings block follows the 36 fixed header bytes and the size table, which takes 4 bytes
    // for each of the two files of the default installer.
    const uint32 settings = raw + 36 + 8;
    // Several cases sit on either side of a limit. A settings size of 0x3200000 is refused while
    // one less gets past that check and fails later for lack of data; a file size of exactly 1 GiB
    // is accepted, shown by code 0, and one byte more is not. Damage to the first settings byte
    // and to the eleventh ends with different codes, so two separate checks are reached.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int code;
    } cases[] = {
        {"magic", [&](std::string& f) { Put32(f, raw, 0xA4F23DE4); }, 20},
        {"settings size 0", [&](std::string& f) { Put32(f, raw + 8, 0); }, 22},
        {"settings size 0x3200000", [&](std::string& f) { Put32(f, raw + 8, 0x3200000); }, 22},
        {"settings size 0x31FFFFF passes the check, then overruns",
         [&](std::string& f) { Put32(f, raw + 8, 0x31FFFFF); }, 112},
        {"settings key", [&](std::string& f) { Put32(f, raw + 12, 12345); }, 47},
        {"settings block", [&](std::string& f) { f[settings] ^= 0x40; }, 47},
        {"settings content", [&](std::string& f) { f[settings + 10] ^= 0x01; }, 25},
        {"negative section data size", [&](std::string& f) { Put32(f, raw + 20, 0xFFFFFFFF); }, 45},
        {"section data size ends inside the header", [&](std::string& f) { Put32(f, raw + 20, 30); }, 112},
        {"negative file count", [&](std::string& f) { Put32(f, raw + 24, 0xFFFFFFFF); }, 27},
        {"size table beyond the data",
         [&](std::string& f) {
             // 44 bytes hold the fixed 36 and two table entries. The file count of 3 set next
             // needs 48, so reading the table runs out of data.
             Put32(f, raw + 20, 44);
             Put32(f, raw + 24, 3);
         },
         112},
        {"negative archive size", [&](std::string& f) { Put32(f, raw + 28, 0x80000000); }, 29},
        {"negative file size", [&](std::string& f) { Put32(f, raw + 36, 0xFFFFFFFF); }, 28},
        {"file size above 1 GiB", [&](std::string& f) { Put32(f, raw + 40, 0x40000001); }, 28},
        {"file size of 1 GiB", [&](std::string& f) { Put32(f, raw + 40, 0x40000000); }, 0},
    };
    for (const Case& c : cases) {
        std::string file = good;
        c.damage(file);
        ReadInstaller read;
        EXPECT_EQ(c.code, CorruptCodeOf([&] { ReadThrough(file, read); })) << c.what;
    }
}

TEST_F(ContainerTest, SectionNameMustBeExact) {
    for (const char* name : {".Setup", ".setup1", ".setu"}) {
        InstallerOptions options;
        std::string file = MakeInstaller(options).file;
        uint32 pe = Get32(file, 0x3C);
        // Position of the fourth section entry, which starts with its name.
        uint32 entry = pe + 0x18 + Get16(file, pe + 0x14) + 3 * 40;
        // The name field is 8 bytes, padded with zeros. Without clearing it, writing ".setu" over
        // ".setup" would leave the old 'p' in place and the name would still be right.
        memset(&file[entry], 0, 8);
        memcpy(&file[entry], name, strlen(name));
        // The statement runs in a child process, because a missing section ends the process with
        // exit code 1 instead of giving a corruption code.
        EXPECT_EXIT(
            {
                ReadInstaller read;
                ReadThrough(file, read);
            },
            testing::ExitedWithCode(1), "There is no installation data present")
            << name;
    }
}

TEST_F(ContainerTest, BuilderVersionRule) {
    // Of these, 2200 is a version the reader accepts, and 0 and the largest value pass as well
    // although they differ from it. 2201 below is refused, so the rule is not a plain lower limit.
    for (uint32 version : {0u, 2200u, 0xFFFFFFFFu}) {
        std::string file = MakeInstaller(InstallerOptions()).file;
        Put32(file, LastSectionRawOffset(file) + 4, version);
        ReadInstaller read;
        EXPECT_EQ(0, CorruptCodeOf([&] { ReadThrough(file, read); })) << version;
    }
    std::string file = MakeInstaller(InstallerOptions()).file;
    Put32(file, LastSectionRawOffset(file) + 4, 2201);
    // The parentheses are escaped because the expected text is a regular expression.
    EXPECT_EXIT(
        {
            ReadInstaller read;
            ReadThrough(file, read);
        },
        testing::ExitedWithCode(1),
        "The installer version \\(22.0\\) does not match the version of Lanthorn Setup \\(22.0\\)");
}

TEST_F(ContainerTest, CorruptPathEndsTheProcessWithTheNumberedText) {
    // The output of the child process is matched against one pattern at a time, so the message and
    // the number need a run each.
    EXPECT_EXIT(ReportCorruptInstaller(47), testing::ExitedWithCode(1), "This installation program is corrupt");
    EXPECT_EXIT(ReportCorruptInstaller(47), testing::ExitedWithCode(1), "Error code: 47");
}

// ---------------------------------------------------------------------------
// Uninstaller image

TEST_F(ContainerTest, UninstallerImageDropsTheLastSection) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        InstallerOptions options;
        options.pe32Plus = plus;
        // Signed: the certificate table follows the section, and the
        // signer set the checksum.
        options.pe.trailing = "CERTIFICATE";
        options.pe.certificateSize = 11;
        Installer installer = MakeInstaller(options);
        std::string file = installer.file;
        Put32(file, Get32(file, 0x3C) + 0x58, 0x12345678);
        ReadInstaller read;
        ReadThrough(file, read);
        StringReader reader(file);
        String image = BuildUninstallerImage(reader, int64(file.size()), read.section, read.header, read.settings);
        std::string u = Std(image);

        uint32 pe = Get32(u, 0x3C);
        EXPECT_EQ(3u, Get16(u, pe + 6));
        EXPECT_EQ(Get32(file, pe + 0x20) - read.section.rawSize, Get32(u, pe + 0x20));
        EXPECT_EQ(Get32(file, pe + 0x50) - read.section.rawSize, Get32(u, pe + 0x50));
        // The stub alone: no payload byte, none of the certificate.
        EXPECT_EQ(file.substr(0, 0x58), u.substr(0, 0x58));
        EXPECT_EQ(size_t(read.section.rawOffset), u.size());
        EXPECT_EQ(std::string::npos, u.find("CERTIFICATE"));
        EXPECT_EQ(std::string::npos, u.find("archive bytes of the test installer"));
        // The ".setup" entry is gone (replaced by what followed the table),
        // the certificate entry is cleared and the checksum reset.
        uint32 table = pe + 0x18 + Get16(u, pe + 0x14);
        EXPECT_EQ(std::string(8, '\0'), u.substr(table + 3 * 40, 8));
        uint32 directories = pe + 0x18 + (plus ? 112 : 96);
        EXPECT_EQ(0u, Get32(u, directories + 32));
        EXPECT_EQ(0u, Get32(u, directories + 36));
        EXPECT_NE(0u, Get32(file, directories + 32));
        EXPECT_EQ(0u, Get32(u, pe + 0x58));
    }
}

// A WIN_CERTIFICATE of `size` bytes: its length, revision 2.0, the
// signed-data type, then filler.
std::string Certificate(uint32 size) {
    std::string bytes(size, 'S');
    Put32(bytes, 0, size);
    Put16(bytes, 4, 0x0200);
    Put16(bytes, 6, 0x0002);
    return bytes;
}

// With the certificate record, the uninstaller is the clean image padded to
// 8 bytes, the record appended, directory entry 4 naming it and the PE
// checksum over the whole; a record not of that form is damaged settings.
TEST_F(ContainerTest, SignedUninstallerAppendsTheCertificateRecord) {
    InstallerOptions options;
    options.pe32Plus = true;
    options.pe.trailing = "odd";  // after the section: the image ends 3 bytes past a page
    const std::string certificate = Certificate(21);
    options.settings.extension.Add(ExtensionTag::UninstallerCertificate, S(certificate));
    Installer installer = MakeInstaller(options);
    ReadInstaller read;
    ReadThrough(installer.file, read);
    StringReader reader(installer.file);
    std::string u = Std(
        BuildUninstallerImage(reader, int64(installer.file.size()), read.section, read.header, read.settings));

    const size_t clean = read.section.rawOffset + 3;
    const size_t start = (clean + 7) / 8 * 8;
    ASSERT_EQ(start + 21, u.size());
    EXPECT_EQ("odd", u.substr(clean - 3, 3));
    EXPECT_EQ(std::string(start - clean, '\0'), u.substr(clean, start - clean));
    EXPECT_EQ(certificate, u.substr(start));
    const uint32 pe = Get32(u, 0x3C);
    const uint32 entry = pe + 0x18 + 112 + 4 * 8;
    EXPECT_EQ(start, Get32(u, entry));
    EXPECT_EQ(21u, Get32(u, entry + 4));
    EXPECT_NE(0u, Get32(u, pe + 0x58));
    // The checksum's arithmetic: 16-bit words with the carry folded back, a
    // last odd byte, plus the length.
    const char words[] = {'\xFF', '\xFF', '\x02', '\x00', '\x01'};
    EXPECT_EQ(0x0003u + 5, PeImageChecksum(words, 5));

    struct Damage {
        const char* what;
        std::string bytes;
    } damages[] = {
        {"length differs from the record's", Certificate(21).substr(0, 20)},
        {"head only", Certificate(8)},
        {"shorter than the head", "abc"},
        {"another revision", [] { std::string b = Certificate(16); Put16(b, 4, 0x0100); return b; }()},
        {"another type", [] { std::string b = Certificate(16); Put16(b, 6, 0x0001); return b; }()},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        InstallerSettings settings = read.settings;
        settings.extension.Clear();
        settings.extension.Add(ExtensionTag::UninstallerCertificate, S(damage.bytes));
        EXPECT_EQ(kCorruptSettingsBlock, CorruptCodeOf([&] {
                      BuildUninstallerImage(reader, int64(installer.file.size()), read.section, read.header, settings);
                  }));
    }
}

TEST_F(ContainerTest, UninstallerImageWithArchiveInFileCarriesNoArchive) {
    InstallerOptions options;
    options.settings.archiveInFile = true;
    options.pe.trailing = "SIGNATURE";
    Installer installer = MakeInstaller(options);
    const std::string& file = installer.file;
    ReadInstaller read;
    ReadThrough(file, read);
    StringReader reader(file);
    std::string u = Std(BuildUninstallerImage(reader, int64(file.size()), read.section, read.header, read.settings));
    EXPECT_EQ(std::string::npos, u.find("archive bytes"));
    // Only the stub and the nine bytes of "SIGNATURE" may remain; an archive copied along would
    // make the image longer.
    EXPECT_EQ(size_t(read.section.rawOffset) + 9, u.size());
    EXPECT_EQ("SIGNATURE", u.substr(u.size() - 9));
}

TEST_F(ContainerTest, StubChecksumAndPatch) {
    InstallerOptions options;
    // The stub is compared with the checksum in the header only when this flag is set.
    options.settings.flags |= SettingsFlag::VerifyChecksums;
    options.settings.uninstallerPatchPosition = 0x200;
    options.settings.uninstallerPatchBytes = "PATCHED";
    Installer installer = MakeInstaller(options);
    ReadInstaller read;
    ReadThrough(installer.file, read);
    {
        StringReader reader(installer.file);
        std::string u = Std(BuildUninstallerImage(reader, int64(installer.file.size()), read.section, read.header,
                                                  read.settings));
        // The patch overwrites seven bytes in place at the position given in the settings.
        EXPECT_EQ("PATCHED", u.substr(0x200, 7));
    }
    // A patch that does not fit leaves the image alone.
    read.settings.uninstallerPatchPosition = int32(read.section.rawOffset) - 3;
    {
        StringReader reader(installer.file);
        std::string u = Std(BuildUninstallerImage(reader, int64(installer.file.size()), read.section, read.header,
                                                  read.settings));
        EXPECT_EQ(installer.file.substr(read.section.rawOffset - 3, 3), u.substr(read.section.rawOffset - 3, 3));
    }
    // One changed byte of the stub after 0x15C.
    std::string damaged = installer.file;
    // The header and settings in read still come from the undamaged file, so the stored checksum
    // no longer agrees with the stub.
    damaged[0x300] ^= 1;
    StringReader reader(damaged);
    EXPECT_EQ(40, CorruptCodeOf([&] {
                  BuildUninstallerImage(reader, int64(damaged.size()), read.section, read.header, read.settings);
              }));
    // Without the flag the stub is not compared.
    read.settings.flags &= ~SettingsFlag::VerifyChecksums;
    // The same damaged bytes are used again; only the flag has changed.
    EXPECT_EQ(0, CorruptCodeOf([&] {
                  BuildUninstallerImage(reader, int64(damaged.size()), read.section, read.header, read.settings);
              }));
    // A file shorter than its section table says: the bytes before the
    // section cannot be read.
    EXPECT_EQ(35, CorruptCodeOf([&] {
                  // Just 0x100 bytes can be read, while the section entry says that the stub
                  // reaches up to the section's raw offset.
                  StringReader shortReader(installer.file.substr(0, 0x100));
                  BuildUninstallerImage(shortReader, 0x100, read.section, read.header, read.settings);
              }));
    // A file that claims bytes after the section which cannot be read.
    EXPECT_EQ(42, CorruptCodeOf([&] {
                  // The builder takes the file size from its argument, so it tries to copy 100
                  // bytes that the reader does not have.
                  BuildUninstallerImage(reader, int64(damaged.size()) + 100, read.section, read.header, read.settings);
              }));
}

// ---------------------------------------------------------------------------
// Archive loading

struct Loaded {
    // A code of 0 with ok false means that the load was given up without any corruption being
    // reported.
    int code = 0;
    bool ok = false;
    std::string archive;
};

Loaded Load(const Installer& installer, ScriptedHost& host) {
    Loaded result;
    ReadInstaller read;
    // This has to come first: it fills in the section, header and settings, and LoadArchive goes
    // on with the same cursor.
    ReadThrough(installer.file, read);
    StringReader reader(installer.file);
    LoadedArchive archive;
    // The archive is declared outside the lambda so that it can still be read once the load has
    // returned.
    result.code = CorruptCodeOf([&] {
        result.ok = LoadArchive(read.cursor, reader, int64(installer.file.size()), read.section, read.header,
                                read.settings, "D:\\Setup", host, archive);
    });
    if (result.ok) {
        // The bytes as the file step reads them: through the volumes again.
        // Only the opening during the load counts as what was tried.
        const size_t tried = host.opened.size();
        result.archive.resize(size_t(archive.Size()));
        // Taking the address of the first byte needs a string that is not empty, hence the check.
        if (!result.archive.empty()) archive.ReadAt(0, &result.archive[0], int32_t(archive.Size()));
        host.opened.resize(tried);
    }
    return result;
}

// The letters repeat every 26 bytes. The part sizes 100 and 450 used below are not multiples of
// 26, so parts joined in the wrong order or place give a different text.
std::string LongArchive() {
    std::string archive;
    for (int i = 0; i < 1000; ++i) archive += char('A' + i % 26);
    return archive;
}

TEST_F(ContainerTest, ArchiveInPlaceAndInFile) {
    for (bool inFile : {false, true}) {
        InstallerOptions options;
        options.settings.archiveInFile = inFile;
        options.archive = LongArchive();
        Installer installer = MakeInstaller(options);
        ScriptedHost host;
        Loaded loaded = Load(installer, host);
        EXPECT_EQ(0, loaded.code);
        EXPECT_TRUE(loaded.ok);
        EXPECT_EQ(options.archive, loaded.archive);
        EXPECT_TRUE(host.opened.empty());
        // Without volumes the progress steps are the same whether the archive lies in the section
        // or in the file.
        EXPECT_EQ((std::vector<int>{21, 25}), host.progress);
    }
}

TEST_F(ContainerTest, EmptyArchiveHasTheSeedAsChecksum) {
    InstallerOptions options;
    options.archive.clear();
    options.fileSizes.clear();
    Installer installer = MakeInstaller(options);
    // No words, no tail and a length of 0 leave the seed as it is.
    EXPECT_EQ(kPayloadChecksumSeed, installer.header.archiveChecksum);
    ScriptedHost host;
    Loaded loaded = Load(installer, host);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ("", loaded.archive);
}

TEST_F(ContainerTest, VolumesAreJoinedInOrder) {
    for (bool inFile : {false, true}) {
        InstallerOptions options;
        options.settings.archiveInFile = inFile;
        options.settings.firstVolumeNumber = 7000;
        options.archive = LongArchive();
        options.firstPart = 100;
        options.volumeSize = 450;
        Installer installer = MakeInstaller(options);
        // The installer file holds the first 100 of the 1000 bytes, and the other 900 fill two
        // volumes of 450.
        ASSERT_EQ(2u, installer.volumes.size());
        ScriptedHost host;
        host.volumes = installer.volumes;
        Loaded loaded = Load(installer, host);
        EXPECT_EQ(0, loaded.code);
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(options.archive, loaded.archive);
        // Volume numbers start at 2. The files are looked for in the source directory passed to
        // the load, in order and once each.
        EXPECT_EQ((std::vector<std::string>{"D:\\Setup\\setup2.ZUD", "D:\\Setup\\setup3.ZUD"}), host.opened);
        EXPECT_TRUE(host.asked.empty());
        // Two further steps, 4 and 12, come before those of an installer without volumes.
        EXPECT_EQ((std::vector<int>{4, 12, 21, 25}), host.progress);
    }
}

TEST_F(ContainerTest, VolumesAreReadAgainWhereTheyLieAndMustNotChange) {
    // The archive keeps no joined copy: its bytes are read from the
    // installer file and the volumes again as the files are written. A
    // volume that is gone or has another size by then is not this
    // installer's any more.
    InstallerOptions options;
    options.settings.firstVolumeNumber = 7000;
    options.archive = LongArchive();
    options.firstPart = 100;
    options.volumeSize = 450;
    Installer installer = MakeInstaller(options);
    struct Change {
        const char* what;
        std::function<void(ScriptedHost&)> change;
        int code;
    } changes[] = {
        {"nothing", [](ScriptedHost&) {}, 0},
        {"volume gone", [](ScriptedHost& h) { h.volumes.erase("setup3.ZUD"); }, kCorruptVolume},
        {"volume shorter", [](ScriptedHost& h) { h.volumes["setup3.ZUD"].pop_back(); }, kCorruptVolume},
    };
    for (const Change& c : changes) {
        ScriptedHost host;
        host.volumes = installer.volumes;
        ReadInstaller read;
        ReadThrough(installer.file, read);
        StringReader reader(installer.file);
        LoadedArchive archive;
        std::string bytes(options.archive.size(), '\0');
        int code = CorruptCodeOf([&] {
            // A failed assertion leaves only the lambda, not the test; the checks after it still
            // run.
            ASSERT_TRUE(LoadArchive(read.cursor, reader, int64(installer.file.size()), read.section, read.header,
                                    read.settings, "D:\\Setup", host, archive));
            // The change is made after a successful load, so a corruption code can only come from
            // the reads below.
            c.change(host);
            // Read in pieces that cross from the file into the volumes.
            for (size_t at = 0; at < bytes.size(); at += 77) {
                // The reads start at multiples of 77. The one at 77 crosses offset 100, from the
                // file into the first volume, and the one at 539 crosses 550, into the second. The
                // last, at 924, is cut to the 76 bytes left.
                int32 n = int32(std::min<size_t>(77, bytes.size() - at));
                archive.ReadAt(int64(at), &bytes[at], n);
            }
        });
        EXPECT_EQ(c.code, code) << c.what;
        // In the failing cases the reads stop part way, so the buffer is not compared.
        if (c.code == 0) {
            EXPECT_EQ(options.archive, bytes);
        }
    }
}

TEST_F(ContainerTest, WrongOrMissingVolumeIsAskedForAgain) {
    InstallerOptions options;
    options.settings.firstVolumeNumber = 7000;
    // The rows must exist before Slot is used to fill them.
    options.settings.strings.Resize(31);
    *options.settings.strings.Slot(StringRow::InsertDisk, 0) = "Insert disk %d in drive %c:";
    *options.settings.strings.Slot(StringRow::WrongDisk, 0) = "Wrong disk.";
    options.archive = LongArchive();
    options.firstPart = 100;
    options.volumeSize = 450;
    Installer installer = MakeInstaller(options);
    // Volume 2 is missing at first; after the first question the file of
    // volume 3 is offered in its place, after the second the right one.
    struct ChangingHost : ScriptedHost {
        std::map<std::string, std::string> all;
        bool AskOkCancel(const String& text, const String& caption) override {
            // The base class records the question, so it has to run before asked.size() is looked
            // at.
            bool answer = ScriptedHost::AskOkCancel(text, caption);
            volumes = all;
            // After the first question the contents of volume 3 are put under the name of volume
            // 2. The next question restores everything through the assignment above.
            if (asked.size() == 1) volumes["setup2.ZUD"] = all["setup3.ZUD"];
            return answer;
        }
    } host;
    host.all = installer.volumes;
    host.volumes = installer.volumes;
    host.volumes.erase("setup2.ZUD");
    Loaded loaded = Load(installer, host);
    EXPECT_EQ(0, loaded.code);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(options.archive, loaded.archive);
    // The first question only names the disk and the drive, taken from "D:\Setup". The second puts
    // the wrong-disk line before it, because a file was found this time but was not the volume
    // expected.
    EXPECT_EQ((std::vector<std::string>{"Insert disk 2 in drive D:", "Wrong disk.\r\nInsert disk 2 in drive D:"}),
              host.asked);
}

TEST_F(ContainerTest, GivingUpOnAVolumeEndsLikeCancel) {
    InstallerOptions options;
    options.archive = LongArchive();
    options.firstPart = 100;
    options.volumeSize = 450;
    Installer installer = MakeInstaller(options);
    {
        // Automatic mode: no question, the installation ends.
        ScriptedHost host;
        host.automatic = true;
        Loaded loaded = Load(installer, host);
        EXPECT_EQ(0, loaded.code);
        EXPECT_FALSE(loaded.ok);
        EXPECT_TRUE(host.asked.empty());
        // The file is tried once, and in automatic mode there is no second attempt.
        EXPECT_EQ(1u, host.opened.size());
    }
    {
        // Cancel, then Yes to ending the installation.
        ScriptedHost host;
        // The first answer is Cancel. The load then asks whether to end the installation, and Yes
        // makes it return false with no corruption code.
        host.okCancelAnswers = {false};
        host.yesNoAnswers = {true};
        Loaded loaded = Load(installer, host);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(1u, host.asked.size());
    }
    {
        // Cancel, No (go on like OK), then the volume is there.
        struct AppearingHost : ScriptedHost {
            std::map<std::string, std::string> later;
            bool AskYesNo(const String& text, const String& caption) override {
                // The volumes turn up while the second question is open, so the attempt that
                // follows the answer No finds them.
                volumes = later;
                return ScriptedHost::AskYesNo(text, caption);
            }
        } appearing;
        appearing.okCancelAnswers = {false};
        appearing.yesNoAnswers = {false};
        appearing.later = installer.volumes;
        Loaded loaded = Load(installer, appearing);
        EXPECT_TRUE(loaded.ok);
        EXPECT_EQ(options.archive, loaded.archive);
    }
}

TEST_F(ContainerTest, DamagedArchivesAndVolumes) {
    InstallerOptions options;
    options.settings.firstVolumeNumber = 1;
    options.archive = LongArchive();
    options.firstPart = 100;
    options.volumeSize = 450;
    Installer installer = MakeInstaller(options);
    {
        // A volume longer than the bytes still missing.
        ScriptedHost host;
        host.volumes = installer.volumes;
        // The five extra bytes give a code of their own, 50, different from the 55 of a checksum
        // that does not agree.
        host.volumes["setup3.ZUD"] += "EXTRA";
        EXPECT_EQ(50, Load(installer, host).code);
    }
    {
        ScriptedHost host;
        host.volumes = installer.volumes;
        // The volume keeps its length and one bit changes, so the damage is found by comparing
        // sums, not sizes.
        host.volumes["setup3.ZUD"][10] ^= 1;
        EXPECT_EQ(55, Load(installer, host).code);
    }
    {
        // Two changes that keep the additive sum: caught by the digest.
        Installer digested = installer;
        InstallerOptions withDigest = options;
        byte digest[32];
        Sha256::Digest(options.archive.data(), options.archive.size(), digest);
        // Stores the digest in the settings, so the load compares it in addition to the sum.
        withDigest.settings.SetArchiveDigest(digest);
        digested = MakeInstaller(withDigest);
        ScriptedHost host;
        host.volumes = digested.volumes;
        // The unchanged volumes load first, which shows that the digest itself is accepted before
        // the damage is tried.
        EXPECT_TRUE(Load(digested, host).ok);
        std::string& v = host.volumes["setup2.ZUD"];
        // The two bytes are four apart and so have the same place within their words. Adding 1 to
        // one and taking 1 from the other leaves the sum and the length as they were.
        v[8] = char(v[8] + 1);
        v[12] = char(v[12] - 1);
        EXPECT_EQ(55, Load(digested, host).code);
    }
}

// The settings' reserved field is a digest only behind its tag: other
// writers' bytes there, zeros or not, are read and ignored.
TEST_F(ContainerTest, ReservedFieldWithoutTheTagIsIgnored) {
    InstallerOptions options;
    options.archive = LongArchive();
    options.firstPart = 100;
    options.volumeSize = 450;
    byte digest[32];
    Sha256::Digest(options.archive.data(), options.archive.size(), digest);
    // Only the cases with the tag have the digest compared. The untagged digest loads because it
    // is ignored, not because it agrees.
    struct Case {
        const char* name;
        std::string field;
        bool loads;
    } cases[] = {
        {"zeros", std::string(kArchiveDigestSize, '\0'), true},
        {"another writer's bytes", "reserved by others!!", true},
        {"the untagged digest", std::string(reinterpret_cast<const char*>(digest), kArchiveDigestSize), true},
        {"a tag with a wrong digest", std::string(kArchiveDigestTag) + std::string(kArchiveDigestBytes, 'x'), false},
        {"a tag with the digest",
         std::string(kArchiveDigestTag) + std::string(reinterpret_cast<const char*>(digest), kArchiveDigestBytes),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy below reads this many bytes from the field, so a shorter one must stop the test
        // first.
        ASSERT_EQ(size_t(kArchiveDigestSize), c.field.size());
        InstallerOptions withField = options;
        memcpy(withField.settings.archiveDigest, c.field.data(), kArchiveDigestSize);
        Installer installer = MakeInstaller(withField);
        ScriptedHost host;
        host.volumes = installer.volumes;
        Loaded loaded = Load(installer, host);
        EXPECT_EQ(c.loads, loaded.ok);
        // A wrong digest ends with the same code, 55, as a wrong sum.
        EXPECT_EQ(c.loads ? 0 : 55, loaded.code);
        if (c.loads) {
            EXPECT_TRUE(options.archive == loaded.archive);
        }
    }
}

}  // namespace
