// System identification: which Windows the program runs on (a version record
// filled once per process), the family bit compared with an installation's
// excluded systems, yes/no tests, the readable description written to the
// log and the crash report, Wow64 detection and the file-system redirection
// switch, the Internet Explorer version and the user's language names.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

struct OsVersionInfo {
    uint32 majorVersion = 0;
    uint32 minorVersion = 0;
    uint32 buildNumber = 0;
    uint32 platformId = 0;
    char servicePack[128] = {0};
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productKind = 0;  // 1 workstation, 2 domain controller, 3 server
    uint32 productType = 0;   // GetProductInfo on version 6 and later
    bool is64Bit = false;     // IA-64 or x64 processor architecture
};

// Suite bits used by the description.
enum OsSuite : uint16_t {
    SuiteEnterprise = 0x2,
    SuiteEmbedded = 0x40,
    SuiteDatacenter = 0x80,
    SuitePersonal = 0x200,
    SuiteBlade = 0x400,
    SuiteStorageServer = 0x2000,
    SuiteComputeCluster = 0x4000,
};

// Flags of DescribeOs.
enum DescribeOsFlags : uint32 {
    OmitServicePack = 0x1,  // leave out the service-pack text
    ShortForm = 0x2,        // leave out editions, suites and " x64"
};

// The record of the running system, filled on first use.
const OsVersionInfo& GetOsVersionInfo();

// One bit per family: 1 other, 2 Win32s, 4 Windows 95, 8 Windows 98,
// 16 Windows ME, 32 NT 3.x, 64 NT 4, 128 Windows 2000, 256 XP,
// 512 Server 2003 and XP x64, 1024 Vista, 2048 Server 2008 (R2), 4096 7.
uint32 GetOsFamilyBit();
uint32 OsFamilyBitOf(const OsVersionInfo& info);

bool IsNtPlatform();
bool IsWindows9x();
bool IsWindows95Or98();
bool IsWindows7();
bool IsWorkstation();

String DescribeOs(uint32 flags);
String DescribeOsVersion(const OsVersionInfo& info, uint32 flags);

// Whether `process` (null: the current one) is a 32-bit process on 64-bit
// Windows; false when the system cannot tell.
bool IsWow64Process(HANDLE process);
// True when the process sees the native file system: a 64-bit process, or a
// 32-bit process on 64-bit Windows (whose redirection can be switched off).
bool NoWow64RedirectionPossible();
// Switch the calling thread's file-system redirection off and back on. In
// the 64-bit program there is nothing to switch: both succeed at once.
bool DisableWow64FsRedirection(void** oldValue);
bool RevertWow64FsRedirection(void* oldValue);

String InternetExplorerVersion();
String UserLanguageName();
// A line for the debugger (OutputDebugStringW).
void DebugOutput(const char* text);
String UserLanguageNativeName();
