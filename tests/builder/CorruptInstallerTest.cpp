// A table of damaged installers: each one is built by lanthorn-build, then
// damaged in one place, and reading it must end with its numbered
// corrupt-installer message and exit code 1, never a crash or a success.
// The reading goes through the installer's own readers: --dump, and verify
// (as text and as JSON), which must name the same code.
//
// With LANTHORN_CORRUPT_DIR set, every damaged installer is also written
// there (one folder per case, volumes beside it) with expected.txt listing
// "<code> <folder>/setup.exe", followed by "loader" when the damage reaches
// the headers the system's loader reads, so the same table can be run
// through the real installer (LANTHORN_STUB names the installer program to
// build on).
// The product's files go beside the table (sources/, with sources.txt
// naming them in the order of the archive): a run that ends while the files
// are written may leave those before the damage, each equal to its source.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuilderFixture.h"
#include "format/InstallerSettings.h"
#include "format/PayloadWriter.h"
#include "payload/PayloadFixture.h"

using namespace builder_test;
using fixture::Get16;
using fixture::Get32;
using fixture::Put16;
using fixture::Put32;

namespace {

struct Installer {
    std::string file;
    std::map<std::string, std::string> volumes;
};

struct Bases {
    Installer stored;      // archive blocks stored, in the section
    Installer compressed;  // zstd frames (the default codec)
    Installer classic;     // blocks of the classic codec
    Installer volumes;     // archive split over volumes
};

// The size limit of the split installer: room for the stub and the
// settings, so that the archive goes to at least two volumes whatever the
// stub's size.
int64_t VolumeSizeFor(const std::string& stub) {
    struct stat st;
    int64_t stubSize = stat(stub.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
    return std::max<int64_t>(65536, (stubSize + 32768 + 4095) / 4096 * 4096);
}

// The product's files, in the order of the archive.
const char* const kProductFiles[] = {"first.txt", "second.txt", "big.bin"};

Installer Build(const TempDir& dir, const std::string& name, const std::string& extra) {
    std::string folder = name + "/";
    dir.Write(folder + "first.txt", "first file content");
    dir.Write(folder + "second.txt", std::string(3000, 's'));
    std::string big;
    uint32 seed = 7;
    // Large enough for two volumes beside the stub.
    int64_t bigSize = std::max<int64_t>(150000, 2 * VolumeSizeFor(StubFor(dir)));
    for (int64_t i = 0; i < bigSize; ++i) {
        seed = seed * 1103515245u + 12345u;
        big += char(seed >> 24);
    }
    dir.Write(folder + "big.bin", big);
    std::string project = "[product]\nname = \"Damaged\"\nversion = \"1.0\"\n" + extra + "\n";
    for (const char* file : kProductFiles) project += "[[files]]\nsource = \"" + std::string(file) + "\"\n";
    dir.Write(folder + "p.toml", project);
    ToolResult r = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir / name);
    EXPECT_EQ(0, r.exitCode) << r.err;
    Installer installer;
    installer.file = dir.Read(folder + "setup.exe");
    for (int k = 2; k < 10; ++k) {
        std::string volume = "setup" + std::to_string(k) + ".ZUD";
        if (dir.Exists(folder + volume)) installer.volumes[volume] = dir.Read(folder + volume);
    }
    return installer;
}

// Changes the settings record and puts the installer together again.
std::function<void(Installer&)> ChangeSettings(std::function<void(InstallerSettings&)> change) {
    return [change](Installer& installer) {
        Unpacked u = Unpack(installer.file);
        SettingsHost host;
        host.keepStoredValues = true;
        host.installerFileSize = int64(installer.file.size());
        InstallerSettings s;
        ReadInstallerSettings(u.settings, u.header, host, s);
        change(s);
        u.settings = WriteSettingsBlock(s);
        installer.file = Repack(u);
    };
}

// Sets the flag of the settings extension and puts `tail` after the end
// marker.
std::function<void(Installer&)> Extension(const std::string& tail) {
    return [tail](Installer& installer) {
        Unpacked u = Unpack(installer.file);
        u.settings.CharRef(7) = char(u.settings.CharAt(7) | 0x80);
        u.settings.Append(tail.data(), int32(tail.size()));
        installer.file = Repack(u);
    };
}

void FixFirstBlockChecksum(std::string& archive) {
    Put32(archive, 4, PayloadChecksum(archive.data() + 8, Get32(archive, 0)));
}

// Changes the archive (the whole of it lies in the section) and puts the
// installer together again with a matching archive checksum.
std::function<void(Installer&)> Archive(std::function<void(std::string&, PayloadHeader&)> change) {
    return [change](Installer& installer) {
        Unpacked u = Unpack(installer.file);
        change(u.archive, u.header);
        u.header.archiveSize = int32(u.archive.size());
        installer.file = Repack(u);
    };
}

uint32 PeHeader(const std::string& file) { return Get32(file, 0x3C); }
uint32 SetupEntry(const std::string& file) {
    uint32 pe = PeHeader(file);
    uint32 count = Get16(file, pe + 6);
    return pe + 0x18 + Get16(file, pe + 0x14) + 40 * (count - 1);
}
uint32 RawOffset(const std::string& file) { return Get32(file, SetupEntry(file) + 20); }

struct Case {
    int code;
    const char* name;
    Installer Bases::*base;
    std::function<void(Installer&)> damage;
};

std::vector<Case> Cases() {
    return {
        {43, "pe-offset-too-small", &Bases::stored, [](Installer& i) { Put16(i.file, 0x3C, 0x3F); }},
        {43, "pe-offset-too-large", &Bases::stored, [](Installer& i) { Put16(i.file, 0x3C, 0x1001); }},
        {44, "three-sections", &Bases::stored, [](Installer& i) { Put16(i.file, PeHeader(i.file) + 6, 3); }},
        {44, "hundred-sections", &Bases::stored, [](Installer& i) { Put16(i.file, PeHeader(i.file) + 6, 100); }},
        {113, "section-table-cut", &Bases::stored, [](Installer& i) { i.file.resize(SetupEntry(i.file) + 4); }},
        {9, "raw-offset-zero", &Bases::stored, [](Installer& i) { Put32(i.file, SetupEntry(i.file) + 20, 0); }},
        {10, "raw-offset-beyond-file", &Bases::stored,
         [](Installer& i) { Put32(i.file, SetupEntry(i.file) + 20, 0x7FFFFF00); }},
        {20, "magic", &Bases::stored, [](Installer& i) { i.file[RawOffset(i.file)] ^= 1; }},
        {22, "settings-size-zero", &Bases::stored, [](Installer& i) { Put32(i.file, RawOffset(i.file) + 8, 0); }},
        {22, "settings-size-too-large", &Bases::stored,
         [](Installer& i) { Put32(i.file, RawOffset(i.file) + 8, 0x3200000); }},
        {112, "settings-beyond-section", &Bases::stored,
         [](Installer& i) { Put32(i.file, RawOffset(i.file) + 8, 0x31FFFFF); }},
        {45, "section-data-size-negative", &Bases::stored,
         [](Installer& i) { Put32(i.file, RawOffset(i.file) + 20, 0xFFFFFFFF); }},
        {111, "section-data-size-beyond-section", &Bases::stored,
         [](Installer& i) { Put32(i.file, RawOffset(i.file) + 20, 0x7FFFFFF0); }},
        {27, "file-count-negative", &Bases::stored, [](Installer& i) { Put32(i.file, RawOffset(i.file) + 24, 0xFFFFFFFF); }},
        {29, "archive-size-negative", &Bases::stored,
         [](Installer& i) { Put32(i.file, RawOffset(i.file) + 28, 0x80000000); }},
        {28, "file-size-negative", &Bases::stored, [](Installer& i) { Put32(i.file, RawOffset(i.file) + 36, 0xFFFFFFFF); }},
        {28, "file-size-above-1gib", &Bases::stored,
         [](Installer& i) { Put32(i.file, RawOffset(i.file) + 40, 0x40000001); }},
        {47, "settings-do-not-decompress", &Bases::stored, [](Installer& i) { i.file[RawOffset(i.file) + 48] ^= 0x40; }},
        {25, "settings-checksum", &Bases::stored,
         [](Installer& i) {
             Unpacked u = Unpack(i.file);
             u.settings.CharRef(12) ^= 1;
             i.file = Repack(u, true);
         }},
        {19, "message-time", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.minimumMessageTime = 10000; })},
        {39, "bitmap-size", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.bitmapSize = 101; })},
        {24, "licence-pages", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.licenseTexts.SetCount(21); })},
        {26, "readme-pages", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.readmeTexts.SetCount(21); })},
        {21, "volume-base-name", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.volumeBaseName.Clear(); })},
        {23, "patch-position", &Bases::stored,
         ChangeSettings([](InstallerSettings& s) { s.uninstallerPatchPosition = 0x7FFFFFFF; })},
        {38, "deletion-rules", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.deletionRules.SetCount(1002); })},
        {36, "associations", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.associations.SetCount(10001); })},
        {48, "shortcuts", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.shortcuts.SetCount(10001); })},
        {37, "registry-values", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.registryValues.SetCount(10001); })},
        {41, "auto-close-entries", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.autoClose.SetCount(1001); })},
        {30, "no-language", &Bases::stored,
         ChangeSettings([](InstallerSettings& s) {
             s.strings.Clear();
             s.strings.Resize(1);
             s.strings.languageNames.Clear();
         })},
        {31, "no-string", &Bases::stored, ChangeSettings([](InstallerSettings& s) { s.strings.Resize(0); })},
        {32, "end-marker", &Bases::stored,
         [](Installer& i) {
             Unpacked u = Unpack(i.file);
             u.settings.CharRef(u.settings.Length() - 1) ^= 0x10;
             i.file = Repack(u);
         }},
        {47, "extension-length-past-end", &Bases::stored, Extension(std::string("\x02\x00\x10\x00\x00\x00x", 7))},
        {47, "extension-without-end-record", &Bases::stored, Extension(std::string("\x02\x00\x01\x00\x00\x00x", 7))},
        {40, "stub-checksum", &Bases::stored, [](Installer& i) { i.file[RawOffset(i.file) - 1] ^= 0x5A; }},
        {55, "archive-checksum", &Bases::stored,
         [](Installer& i) { i.file[RawOffset(i.file) + Unpack(i.file).header.ArchiveOffset() + 20] ^= 1; }},
        {50, "volume-too-long", &Bases::volumes, [](Installer& i) { i.volumes.rbegin()->second += "EXTRA"; }},
        {55, "volume-damaged", &Bases::volumes, [](Installer& i) { i.volumes.begin()->second[100] ^= 1; }},
        {55, "volumes-swapped-sum-kept", &Bases::volumes,
         [](Installer& i) {
             // Two changes that keep the additive sum: the digest finds them.
             std::string& v = i.volumes.begin()->second;
             size_t at = 4 + (4 - (Unpack(i.file).archive.size() % 4)) % 4 + 64;
             uint8_t a = uint8_t(v[at]), b = uint8_t(v[at + 4]);
             if (a < 255 && b > 0) {
                 ++a;
                 --b;
             } else if (a > 0 && b < 255) {
                 --a;
                 ++b;
             } else {
                 std::swap(a, b);
             }
             v[at] = char(a);
             v[at + 4] = char(b);
         }},
        {61, "block-length-zero", &Bases::stored, Archive([](std::string& a, PayloadHeader&) { Put32(a, 0, 0); })},
        {63, "block-length-beyond-archive", &Bases::stored,
         Archive([](std::string& a, PayloadHeader&) { Put32(a, 0, 0x7FFFFFF0); })},
        {62, "block-checksum", &Bases::stored, Archive([](std::string& a, PayloadHeader&) { a[4] ^= 1; })},
        {60, "block-does-not-decompress", &Bases::classic,
         Archive([](std::string& a, PayloadHeader&) {
             a[8] ^= 1;
             FixFirstBlockChecksum(a);
         })},
        // A zstd frame that does not decode: the same code.
        {60, "zstd-frame-magic", &Bases::compressed,
         Archive([](std::string& a, PayloadHeader&) {
             a[8] ^= 1;
             FixFirstBlockChecksum(a);
         })},
        {60, "zstd-frame-longer-than-it-says", &Bases::compressed,
         Archive([](std::string& a, PayloadHeader&) {
             // The content size (after the magic and the frame header's
             // descriptor; one segment, no dictionary) one more.
             ASSERT_EQ(0x20, a[12] & 0x27);
             a[13] = char(a[13] + 1);
             FixFirstBlockChecksum(a);
         })},
        {60, "zstd-bit-stream-without-its-end", &Bases::compressed,
         Archive([](std::string& a, PayloadHeader&) {
             // The frame's first block (behind the magic, the descriptor and
             // a 4-byte content size) is a compressed one, the records of
             // the small files; its last byte ends the sequences' bit stream
             // and carries the marker bit, which goes.
             ASSERT_EQ(0xA0, uint8_t(a[12]));
             const uint32 header = Get32(a, 17) & 0xFFFFFF;
             ASSERT_EQ(2u, (header >> 1) & 3);
             a[20 + (header >> 3) - 1] = 0;
             FixFirstBlockChecksum(a);
         })},
        {70, "empty-file-name", &Bases::stored,
         Archive([](std::string& a, PayloadHeader&) {
             a[12] = 0;
             FixFirstBlockChecksum(a);
         })},
        {100, "file-content", &Bases::stored,
         Archive([](std::string& a, PayloadHeader&) {
             a[a.find("first file content")] = 'F';
             FixFirstBlockChecksum(a);
         })},
        {114, "unit-length-negative", &Bases::stored,
         Archive([](std::string& a, PayloadHeader&) {
             Put32(a, 8, 0xFFFFFFFF);
             FixFirstBlockChecksum(a);
         })},
        {80, "bytes-after-last-file", &Bases::stored, Archive([](std::string& a, PayloadHeader&) { a += "junk"; })},
        {83, "decoded-bytes-after-last-file", &Bases::stored,
         Archive([](std::string&, PayloadHeader& h) { h.fileSizes.RemoveAt(h.fileSizes.Count() - 1); })},
    };
}

// Whether the damage reaches what the system's loader reads before the
// program's first line: where the PE header is, the number of sections, or
// where a section lies in the file or in memory (putting an installer
// together again changes only the sizes of its last section). The system
// may refuse to start such an installer.
bool ReachesTheLoader(const std::string& base, const std::string& damaged) {
    uint32 pe = PeHeader(base);
    uint32 count = Get16(base, pe + 6);
    uint32 table = pe + 0x18 + Get16(base, pe + 0x14);
    if (damaged.size() < table + 40 * count) return true;
    if (Get32(damaged, 0x3C) != pe || damaged.compare(pe, 4, base, pe, 4) != 0) return true;
    if (Get16(damaged, pe + 6) != count) return true;
    for (uint32 k = 0; k < count; ++k) {
        uint32 entry = table + 40 * k;
        if (damaged.compare(entry, 8, base, entry, 8) != 0 || Get32(damaged, entry + 12) != Get32(base, entry + 12) ||
            Get32(damaged, entry + 20) != Get32(base, entry + 20)) {
            return true;
        }
    }
    return false;
}

void Export(const char* folder, const Case& c, const Installer& base, const Installer& damaged) {
    std::string caseFolder = std::string(folder) + "/" + std::to_string(c.code) + "-" + c.name;
    std::string command = "mkdir -p '" + caseFolder + "'";
    if (system(command.c_str()) != 0) return;
    std::ofstream(caseFolder + "/setup.exe", std::ios::binary) << damaged.file;
    for (const auto& volume : damaged.volumes) {
        std::ofstream(caseFolder + "/" + volume.first, std::ios::binary) << volume.second;
    }
    std::ofstream(std::string(folder) + "/expected.txt", std::ios::app)
        << c.code << " " << c.code << "-" << c.name << "/setup.exe"
        << (ReachesTheLoader(base.file, damaged.file) ? " loader" : "") << "\n";
}

// verify and verify --json on the installer in the folder: exit code 1 and
// the installer's numbered message, in the text ending with it.
void ExpectVerifyRefuses(const TempDir& run, int code) {
    const std::string message = "This installation program is corrupt.";
    const std::string number = "Error code: " + std::to_string(code);
    ToolResult r = RunTool({"verify", "setup.exe"}, run.path());
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find(message)) << r.out;
    EXPECT_EQ(number + "\n", r.out.substr(r.out.size() - std::min(r.out.size(), number.size() + 1))) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("\nOK\n")) << r.out;

    r = RunTool({"--verify", "setup.exe", "--json"}, run.path());
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    Json result;
    std::string error;
    ASSERT_TRUE(ParseJson(r.out, result, error)) << error << "\n" << r.out;
    ASSERT_EQ(Json::Object, result.kind);
    const Json* ok = result.Find("ok");
    const Json* codeField = result.Find("code");
    const Json* text = result.Find("message");
    ASSERT_TRUE(ok && codeField && text) << r.out;
    EXPECT_EQ(Json::Bool, ok->kind);
    EXPECT_FALSE(ok->boolean);
    EXPECT_EQ(std::to_string(code), codeField->text);
    EXPECT_EQ(0u, text->text.find(message)) << text->text;
    EXPECT_EQ("\r\n" + number, text->text.substr(text->text.size() - std::min(text->text.size(), number.size() + 2)));
}

TEST(CorruptInstallerTest, EveryDamageEndsWithItsNumberedMessage) {
    TempDir dir;
    Bases bases;
    bases.stored = Build(dir, "stored", "[archive]\ncompress = false\n");
    bases.compressed = Build(dir, "compressed", "");
    bases.classic = Build(dir, "classic", "[archive]\ncodec = \"classic\"\n");
    bases.volumes = Build(dir, "volumes", "[archive]\ncompress = false\nvolume_size = " +
                                                  std::to_string(VolumeSizeFor(StubFor(dir))) + "\n");
    ASSERT_GE(bases.volumes.volumes.size(), 2u);

    // The undamaged installers read without complaint.
    for (Installer Bases::*base : {&Bases::stored, &Bases::compressed, &Bases::classic, &Bases::volumes}) {
        TempDir check;
        check.Write("setup.exe", (bases.*base).file);
        for (const auto& v : (bases.*base).volumes) check.Write(v.first, v.second);
        ToolResult r = RunTool({"--dump", "setup.exe"}, check.path());
        ASSERT_EQ(0, r.exitCode) << r.err;
        r = RunTool({"verify", "setup.exe"}, check.path());
        ASSERT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ("\nOK\n", r.out.substr(r.out.size() - 4)) << r.out;
        Json result;
        std::string error;
        r = RunTool({"verify", "--json", "setup.exe"}, check.path());
        ASSERT_EQ(0, r.exitCode) << r.out << r.err;
        ASSERT_TRUE(ParseJson(r.out, result, error)) << error << "\n" << r.out;
        ASSERT_NE(nullptr, result.Find("ok"));
        EXPECT_TRUE(result.Find("ok")->boolean);
        EXPECT_EQ(nullptr, result.Find("code"));
        ASSERT_NE(nullptr, result.Find("checked"));
        EXPECT_GE(result.Find("checked")->items.size(), 7u);
    }

    const char* exportFolder = getenv("LANTHORN_CORRUPT_DIR");
    if (exportFolder) {
        // Every base is built from the same files.
        std::string command = "mkdir -p '" + std::string(exportFolder) + "/sources'";
        ASSERT_EQ(0, system(command.c_str()));
        std::ofstream order(std::string(exportFolder) + "/sources.txt");
        for (const char* file : kProductFiles) {
            std::ofstream(std::string(exportFolder) + "/sources/" + file, std::ios::binary)
                << dir.Read(std::string("stored/") + file);
            order << file << "\n";
        }
    }
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.name);
        Installer damaged = bases.*c.base;
        c.damage(damaged);
        TempDir run;
        run.Write("setup.exe", damaged.file);
        for (const auto& v : damaged.volumes) run.Write(v.first, v.second);
        ToolResult r = RunTool({"--dump", "setup.exe"}, run.path());
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("This installation program is corrupt.")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Error code: " + std::to_string(c.code) + "\n")) << r.err;
        ExpectVerifyRefuses(run, c.code);
        if (exportFolder) Export(exportFolder, c, bases.*c.base, damaged);
    }
}

}  // namespace

namespace {

// Damage the installer itself meets only on the way: a deletion rule's date
// is read when a file matches the rule, a record's folder when the files
// before it are written. verify reads them all at once; these cases stay out
// of the exported table, whose installers must fail before any change.
// Code 0: the installer takes the change, and verify must too.
TEST(CorruptInstallerTest, VerifyFindsWhatTheInstallerMeetsOnTheWay) {
    TempDir dir;
    const Installer stored = Build(dir, "stored", "[archive]\ncompress = false\n");
    auto rule = [](byte condition, const char* value) {
        return ChangeSettings([condition, value](InstallerSettings& s) {
            FileDeletion* r = s.deletionRules.AppendNew();
            r->pattern = "%InstallDir%\\old.txt";
            r->condition = condition;
            r->value = value;
        });
    };
    // The first record: its kind and flags follow its name.
    auto record = [](uint32 kind, uint32 flags) {
        return Archive([kind, flags](std::string& a, PayloadHeader&) {
            size_t name = a.find(std::string("first.txt", 10));
            ASSERT_NE(std::string::npos, name);
            Put32(a, uint32(name + 10), kind);
            Put32(a, uint32(name + 14), flags);
            FixFirstBlockChecksum(a);
        });
    };
    const struct {
        int code;
        const char* name;
        std::function<void(Installer&)> change;
    } cases[] = {
        {65, "date-rule-without-date", rule(DeletionCondition::OlderThan, "soon")},
        {65, "date-rule-with-month-13", rule(DeletionCondition::DateEqual, "13/01/2024")},
        {0, "date-rule-with-date", rule(DeletionCondition::NewerThan, "3/5/2024 14:07:09")},
        {0, "size-rule-with-any-text", rule(DeletionCondition::SizeAtLeast, "soon")},
        {0, "unknown-condition-means-always", rule(byte(7), "soon")},
        {110, "unknown-kind", record(3, 0)},
        {110, "kind-beyond-the-known", record(10, 0)},
        {0, "unknown-kind-into-uninstall-folder", record(3, ArchiveFlag::IntoUninstallFolder)},
        {0, "known-kind", record(ArchiveKind::TypeLibrary, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.name);
        Installer changed = stored;
        c.change(changed);
        TempDir run;
        run.Write("setup.exe", changed.file);
        // --dump reads what the installer reads up front: it takes these.
        ToolResult r = RunTool({"--dump", "setup.exe"}, run.path());
        EXPECT_EQ(0, r.exitCode) << r.err;
        if (c.code) {
            ExpectVerifyRefuses(run, c.code);
        } else {
            r = RunTool({"verify", "setup.exe"}, run.path());
            EXPECT_EQ(0, r.exitCode) << r.out;
        }
    }
}

}  // namespace
