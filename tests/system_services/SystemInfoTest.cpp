// System identification: descriptions and family bits of known systems
// built as records, and the live record, Wow64 answers and language names
// of the system the tests run on.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/RegistryKey.h"
#include "system/SystemInfo.h"

namespace {

// Checks how Windows versions are named and classified, in two ways. Record builds version records
// by hand, and two table-driven tests compare the description text and the family bit of each
// record with fixed expected values, so those results do not depend on the machine. The remaining
// tests question the running system and compare its answers with direct Win32 calls, a direct
// registry read or what must hold for a 64-bit build. The Wow64 test also starts
// process_child.exe, which has to lie in the test program's folder.
OsVersionInfo Record(uint32 platform, uint32 major, uint32 minor, uint8_t kind, const char* servicePack,
                     uint16_t suite = 0, uint32 productType = 0, bool is64Bit = false, uint32 build = 0) {
    OsVersionInfo info;
    info.platformId = platform;
    info.majorVersion = major;
    info.minorVersion = minor;
    info.productKind = kind;
    info.suiteMask = suite;
    info.productType = productType;
    info.is64Bit = is64Bit;
    info.buildNumber = build;
    // The count leaves out the last byte of the array, so strncpy never writes there; for a text
    // that fills the array, the terminator has to come from OsVersionInfo's own initial value.
    // Shorter texts are padded with zeros.
    strncpy(info.servicePack, servicePack, sizeof(info.servicePack) - 1);
    return info;
}

// The same numbers as Win32's VER_NT_WORKSTATION and VER_NT_SERVER. Some records pass 0, which is
// neither: the NT 4.0 one does, and its description has no edition word.
const uint8_t kWorkstation = 1, kServer = 3;

// The full text is built in the order name, edition, "x64", service pack. The same version can
// have several names: 5.2 is Windows Server 2003 on a server, Windows Storage Server 2003 with
// that suite bit, and Windows XP Professional x64 on a 64-bit workstation. An NT version without a
// name of its own falls back to its numbers, as 5.3 does, and an unknown platform such as 7 gives
// just "Windows".
TEST(DescribeOs, KnownSystems) {
    struct Case {
        // Suite bits can be combined, and the outcome depends on the system: Enterprise with
        // Datacenter gives "Advanced Server" alone on Windows 2000, but both words on Server 2008
        // R2. On 9x the build number carries the version in its high word, so 0x040A08AE is 4.10
        // with build 0x08AE = 2222, and the " A " of that record must come out without its outer
        // spaces.
        OsVersionInfo info;
        const char* full;   // flags 0
        const char* brief;  // flags 3
    } cases[] = {
        {Record(2, 5, 1, kWorkstation, "Service Pack 3"), "Windows XP Professional Service Pack 3", "Windows XP"},
        {Record(2, 5, 1, kWorkstation, "Service Pack 2", SuitePersonal), "Windows XP Home Service Pack 2",
         "Windows XP"},
        {Record(2, 6, 1, kWorkstation, "Service Pack 1", 0, 1, true), "Windows 7 Ultimate x64 Service Pack 1",
         "Windows 7"},
        {Record(2, 5, 2, kServer, "Service Pack 2", SuiteEnterprise), "Windows Server 2003 Enterprise Service Pack 2",
         "Windows"},
        {Record(2, 5, 2, kServer, "", SuiteStorageServer), "Windows Storage Server 2003", "Windows"},
        {Record(2, 5, 2, kWorkstation, "Service Pack 2", 0, 0, true), "Windows XP Professional x64 Service Pack 2",
         "Windows XP"},
        {Record(2, 6, 2, kWorkstation, "", 0, 48, true), "Windows NT 6.2 Professional x64", "Windows NT 6.2"},
        {Record(2, 6, 3, kWorkstation, "", 0, 19), "Windows NT 6.3", "Windows NT 6.3"},
        {Record(2, 10, 0, kWorkstation, "", 0, 4, true), "Windows NT 10.0 Enterprise x64", "Windows NT 10.0"},
        {Record(2, 6, 0, kWorkstation, "Service Pack 2", SuitePersonal), "Windows Vista Home Service Pack 2",
         "Windows Vista"},
        {Record(2, 6, 0, kWorkstation, "", SuitePersonal, 3), "Windows Vista Home Premium", "Windows Vista"},
        {Record(2, 6, 0, kServer, "Service Pack 2", SuiteEnterprise), "Windows Server 2008 Enterprise Service Pack 2",
         "Windows Server 2008"},
        {Record(2, 6, 1, kServer, "", SuiteDatacenter | SuiteEnterprise),
         "Windows Server 2008 R2 Datacenter Enterprise", "Windows Server 2008 R2"},
        {Record(2, 6, 1, kServer, "", SuiteDatacenter, 8, true), "Windows Server 2008 R2 Datacenter x64",
         "Windows Server 2008 R2"},
        {Record(2, 5, 0, kWorkstation, "Service Pack 4"), "Windows 2000 Professional Service Pack 4",
         "Windows 2000"},
        {Record(2, 5, 0, kServer, "", SuiteDatacenter), "Windows 2000 Datacenter Server", "Windows 2000"},
        {Record(2, 5, 0, kServer, "", SuiteEnterprise | SuiteDatacenter), "Windows 2000 Advanced Server",
         "Windows 2000"},
        {Record(2, 4, 0, 0, "Service Pack 6"), "Windows NT 4.0 Service Pack 6", "Windows NT 4.0"},
        {Record(2, 5, 3, kWorkstation, ""), "Windows NT 5.3", "Windows NT 5.3"},
        {Record(1, 4, 0, 0, " B", 0, 0, false, 0x04000457), "Windows 95 OSR2 B", "Windows 95"},
        {Record(1, 4, 10, 0, " A ", 0, 0, false, 0x040A08AE), "Windows 98 SE A", "Windows 98"},
        {Record(1, 4, 10, 0, "", 0, 0, false, 1998), "Windows 98", "Windows 98"},
        {Record(1, 4, 90, 0, ""), "Windows ME", "Windows ME"},
        {Record(1, 5, 0, 0, ""), "Windows 9x 5.0", "Windows 9x 5.0"},
        {Record(0, 3, 10, 0, ""), "Windows 3.10", "Windows 3.10"},
        {Record(7, 1, 0, 0, ""), "Windows", "Windows"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.full, DescribeOsVersion(c.info, 0).CStr());
        // Both flags together make the 3 named at the brief field. Server 2003 shortens to a bare
        // "Windows", unlike Server 2008, which keeps its name.
        EXPECT_STREQ(c.brief, DescribeOsVersion(c.info, OmitServicePack | ShortForm).CStr());
    }
    // The table covers no flags and both flags; these two calls separate them. OmitServicePack
    // keeps the edition, and ShortForm drops the edition but keeps the service pack.
    OsVersionInfo xp = Record(2, 5, 1, kWorkstation, "Service Pack 3");
    EXPECT_STREQ("Windows XP Professional", DescribeOsVersion(xp, OmitServicePack).CStr());
    EXPECT_STREQ("Windows XP Service Pack 3", DescribeOsVersion(xp, ShortForm).CStr());
}

// A version outside the known ones gets bit 1: 9x 5.0, NT 5.3, 6.2 and 10.0, and platform 5. 9x
// 4.89 still counts with 4.10 as 8 while 4.90 gives 16, so minor versions are matched by range
// there. NT 5.2 gives 512 for server and workstation alike, but from 6.0 the kind matters: both
// servers share 2048, and the workstations get 1024 and 4096.
TEST(OsFamilyBit, KnownSystems) {
    struct Case {
        OsVersionInfo info;
        uint32 bit;
    } cases[] = {
        {Record(0, 3, 10, 0, ""), 2},           {Record(1, 4, 0, 0, ""), 4},
        {Record(1, 4, 10, 0, ""), 8},           {Record(1, 4, 89, 0, ""), 8},
        {Record(1, 4, 90, 0, ""), 16},          {Record(1, 5, 0, 0, ""), 1},
        {Record(2, 3, 51, 0, ""), 32},          {Record(2, 4, 0, 0, ""), 64},
        {Record(2, 5, 0, kWorkstation, ""), 128}, {Record(2, 5, 1, kWorkstation, ""), 256},
        {Record(2, 5, 2, kServer, ""), 512},    {Record(2, 5, 2, kWorkstation, ""), 512},
        {Record(2, 5, 3, kWorkstation, ""), 1}, {Record(2, 6, 0, kWorkstation, ""), 1024},
        {Record(2, 6, 0, kServer, ""), 2048},   {Record(2, 6, 1, kServer, ""), 2048},
        {Record(2, 6, 1, kWorkstation, ""), 4096}, {Record(2, 6, 2, kWorkstation, ""), 1},
        {Record(2, 10, 0, kWorkstation, ""), 1}, {Record(5, 1, 0, 0, ""), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bit, OsFamilyBitOf(c.info))
            << c.info.platformId << " " << c.info.majorVersion << "." << c.info.minorVersion;
    }
}

TEST(SystemInfo, TheRunningSystem) {
    const OsVersionInfo& info = GetOsVersionInfo();
    // Compares addresses, not contents: both calls must return the same object.
    EXPECT_EQ(&info, &GetOsVersionInfo()) << "filled once";
    EXPECT_EQ(static_cast<uint32>(VER_PLATFORM_WIN32_NT), info.platformId);
    EXPECT_TRUE(IsNtPlatform());
    EXPECT_FALSE(IsWindows9x());
    EXPECT_FALSE(IsWindows95Or98());
    // The bit for the live system must agree with the one worked out from its record. This also
    // holds on a system newer than the table, where the bit is 1.
    EXPECT_EQ(OsFamilyBitOf(info), GetOsFamilyBit());
    String description = DescribeOs(0);
    EXPECT_TRUE(description.StartsWith("Windows ")) << description.CStr();
    // Without a service pack nothing follows the last word, so a separator left behind would show
    // up here.
    EXPECT_FALSE(description.EndsWithChar(' '));
    SYSTEM_INFO native;
    // GetNativeSystemInfo reports the real processor even to a 32-bit process under Wow64, where
    // GetSystemInfo would report x86. The comparison therefore does not depend on how the tests
    // are built.
    GetNativeSystemInfo(&native);
    EXPECT_EQ(native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64, info.is64Bit);
}

TEST(SystemInfo, Wow64InThe64BitProgram) {
#if defined(_WIN64)
    // The one-argument IsWow64Process is the program's own function; the Win32 function of that
    // name takes two. A null handle must give false.
    EXPECT_FALSE(IsWow64Process(nullptr));
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess()));
    EXPECT_TRUE(NoWow64RedirectionPossible()) << "a 64-bit process sees the native folders";
    // Starting from a non-null value proves that the call writes to old. A 64-bit process has no
    // redirection to save, so success comes with null, and the revert below must accept that null.
    void* old = reinterpret_cast<void*>(1);
    EXPECT_TRUE(DisableWow64FsRedirection(&old));
    EXPECT_EQ(nullptr, old);
    EXPECT_TRUE(RevertWow64FsRedirection(old));
    // Still the real system folder.
    EXPECT_TRUE(FolderExists(SystemFolder()));

    // Another 64-bit process is asked and is no Wow64 process either.
    std::string line = "\"" + TestProgramFolder() + "\\process_child.exe\" sleep 200 0";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    // CreateProcessA may write into the command line, so it gets the string's own writable buffer
    // and not c_str(). The path is quoted because the folder may contain spaces.
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    EXPECT_FALSE(IsWow64Process(child.hProcess));
    // Waiting for the end keeps the child from outliving the test.
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
#else
    GTEST_SKIP() << "the tests run as a 64-bit program";
#endif
}

TEST(SystemInfo, InternetExplorerVersionAndLanguages) {
    String direct;
    // This direct read is the yardstick for InternetExplorerVersion, so the test needs no
    // particular version installed.
    bool keyPresent = ReadKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", direct,
                                   RegistryKey::OpenOnly);
    String version = InternetExplorerVersion();
    EXPECT_TRUE(version == direct) << version.CStr();
    // Equality alone would not show that a missing value gives an empty string, so that is checked
    // on its own.
    if (!keyPresent) {
        EXPECT_TRUE(version.IsEmpty());
    }

    char expected[1024];
    // GetLocaleInfoA returns the length with its terminator, or 0 on failure, so a positive result
    // means that expected holds a complete string.
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, expected, sizeof(expected)), 0);
    EXPECT_STREQ(expected, UserLanguageName().CStr());
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME, expected, sizeof(expected)), 0);
    EXPECT_STREQ(expected, UserLanguageNativeName().CStr());
    // An empty name would still give a length of 1 above and compare equal, so only this line
    // rules it out.
    EXPECT_FALSE(UserLanguageName().IsEmpty());
}

}  // namespace
