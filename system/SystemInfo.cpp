// System identification (see SystemInfo.h). Entry points that old systems
// lack (GetProductInfo, GetNativeSystemInfo, the Wow64 functions) are looked
// up in kernel32.dll at run time; a missing one leaves its value at 0/false.
#include "system/SystemInfo.h"

#include <string.h>

#include "system/RegistryKey.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"

namespace {

// Reads the Windows version into one record and answers the other version questions from it.
// ReadOsVersionInfo runs once, behind GetOsVersionInfo; the yes/no tests, the family bit and the
// description then work on that cached record. OsFamilyBitOf and DescribeOsVersion take the record
// as a parameter, so they also accept one that was filled in by hand. The Wow64 functions keep no
// state here: the value from DisableWow64FsRedirection is held by the caller and handed to
// RevertWow64FsRedirection on the same thread.
typedef BOOL(WINAPI* GetProductInfoFunction)(DWORD, DWORD, DWORD, DWORD, PDWORD);
typedef void(WINAPI* GetNativeSystemInfoFunction)(LPSYSTEM_INFO);
typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, PBOOL);
#if !defined(_WIN64)
typedef BOOL(WINAPI* Wow64DisableFunction)(PVOID*);
typedef BOOL(WINAPI* Wow64RevertFunction)(PVOID);
#endif

// The service-pack text as UTF-8, cut to the record's field.
void CopyServicePack(const wchar_t* text, OsVersionInfo& info) {
    String servicePack = Utf8FromWide(text);
    // At most 127 bytes are copied into the 128-byte field, so the terminator still fits: a text
    // of 127 bytes is kept whole, one of 200 is cut to 127.
    int32 n = servicePack.Length() < int32(sizeof(info.servicePack)) ? servicePack.Length()
                                                                        : int32(sizeof(info.servicePack)) - 1;
    memcpy(info.servicePack, servicePack.CStr(), static_cast<size_t>(n));
    info.servicePack[n] = 0;
}

// Asks for the extended record first and falls back to the basic one when the system refuses it.
// Fields that no call fills keep the zero defaults of OsVersionInfo.
OsVersionInfo ReadOsVersionInfo() {
    OsVersionInfo info;
    OSVERSIONINFOEXW extended;
    memset(&extended, 0, sizeof(extended));
    // GetVersionExW tells the two structures apart by this size, so it has to be set before the
    // call.
    extended.dwOSVersionInfoSize = sizeof(extended);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended))) {
        OSVERSIONINFOW basic;
        memset(&basic, 0, sizeof(basic));
        basic.dwOSVersionInfoSize = sizeof(basic);
        // The basic structure has no product kind, suite mask or numeric service pack. These stay
        // 0 on this path, so IsWorkstation answers false, and the product type and processor are
        // not asked for either.
        if (GetVersionExW(&basic)) {
            info.majorVersion = basic.dwMajorVersion;
            info.minorVersion = basic.dwMinorVersion;
            info.buildNumber = basic.dwBuildNumber;
            info.platformId = basic.dwPlatformId;
            CopyServicePack(basic.szCSDVersion, info);
        }
        return info;
    }
    info.majorVersion = extended.dwMajorVersion;
    info.minorVersion = extended.dwMinorVersion;
    info.buildNumber = extended.dwBuildNumber;
    info.platformId = extended.dwPlatformId;
    CopyServicePack(extended.szCSDVersion, info);
    info.servicePackMajor = extended.wServicePackMajor;
    info.servicePackMinor = extended.wServicePackMinor;
    info.suiteMask = extended.wSuiteMask;
    info.productKind = extended.wProductType;

    if (info.majorVersion >= 6) {
        // GetProductInfo exists from version 6 on. The result goes through a local variable, so a
        // failed call leaves productType at 0, which DescribeOsVersion takes as "edition unknown"
        // and answers from the suite bits.
        if (auto getProductInfo = Kernel32Entry<GetProductInfoFunction>("GetProductInfo")) {
            DWORD type = 0;
            if (getProductInfo(info.majorVersion, info.minorVersion, info.servicePackMajor, info.servicePackMinor,
                               &type)) {
                info.productType = type;
            }
        }
    }
    if (info.majorVersion >= 5) {
        // Unlike GetSystemInfo, this reports the real processor to a 32-bit process on 64-bit
        // Windows; the plain call would describe the emulated x86 one.
        if (auto getNativeSystemInfo = Kernel32Entry<GetNativeSystemInfoFunction>("GetNativeSystemInfo")) {
            SYSTEM_INFO system;
            memset(&system, 0, sizeof(system));
            getNativeSystemInfo(&system);
            info.is64Bit = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
                           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
        }
    }
    return info;
}

// The product type is the index into the table, so entries must keep their position and gaps must
// stay as nullptr. Each text starts with a blank because it is appended straight after the system
// name. Type 48 gives " Professional"; types 0 and 50 give null, and the caller then appends
// nothing.
const char* ProductTypeText(uint32 type) {
    static const char* const kTexts[] = {
        nullptr,
        " Ultimate",                                                  // 1
        " Home Basic",                                                // 2
        " Home Premium",                                              // 3
        " Enterprise",                                                // 4
        " Home Basic N",                                              // 5
        " Business",                                                  // 6
        " Server Standard",                                           // 7
        " Datacenter",                                                // 8
        " Small Business Server",                                     // 9
        " Enterprise",                                                // 10
        " Starter",                                                   // 11
        " Datacenter (core)",                                         // 12
        " Server Standard (core)",                                    // 13
        " Enterprise (core)",                                         // 14
        " Enterprise for Itanium",                                    // 15
        " Business N",                                                // 16
        " Web Server",                                                // 17
        " Cluster Server",                                            // 18
        nullptr,                                                      // 19
        " Storage Server Express",                                    // 20
        " Storage Server Standard",                                   // 21
        " Storage Server Workgroup",                                  // 22
        " Storage Server Enterprise",                                 // 23
        " for Windows Essential Server Solutions",                    // 24
        " Small Business Server Premium",                             // 25
        " Home Premium N",                                            // 26
        " Enterprise N",                                              // 27
        " Ultimate N",                                                // 28
        " Web Server (core)",                                         // 29
        " Essential Business Server Management Server",               // 30
        " Essential Business Server Security Server",                 // 31
        " Essential Business Server Messaging Server",                // 32
        " Server Foundation",                                         // 33
        nullptr,                                                      // 34
        " for Windows Essential Server Solutions (without Hyper-V)",  // 35
        " Server Standard (without Hyper-V)",                         // 36
        " Server Datacenter (without Hyper-V)",                       // 37
        " Server Enterprise (without Hyper-V)",                       // 38
        " Server Datacenter (without Hyper-V) (core)",                // 39
        " Server Standard (without Hyper-V) (core)",                  // 40
        " Server Enterprise (without Hyper-V) (core)",                // 41
        " Hyper-V Server",                                            // 42
        " Storage Server Express (core)",                             // 43
        " Storage Server Standard (core)",                            // 44
        " Storage Server Workgroup (core)",                           // 45
        " Storage Server Enterprise (core)",                          // 46
        " Starter N",                                                 // 47
        " Professional",                                              // 48
        " Professional N",                                            // 49
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,         // 50-55
        " MultiPoint Server",                                         // 56
        " MultiPoint Server (core)",                                  // 57
        nullptr, nullptr, nullptr, nullptr, nullptr,                  // 58-62
        " Small Business Server Premium (core)",                      // 63
        " Cluster Server (without Hyper-V)",                          // 64
    };
    // The table has 65 entries, 0 to 64. A larger type, such as 101, is answered with null instead
    // of being read past the end.
    if (type >= sizeof(kTexts) / sizeof(kTexts[0])) return nullptr;
    return kTexts[type];
}

bool Metric(int index) { return GetSystemMetrics(index) != 0; }

}  // namespace

const OsVersionInfo& GetOsVersionInfo() {
    // A function-local static is initialised once, even when several threads arrive together, and
    // the returned reference stays valid until the program ends.
    static const OsVersionInfo info = ReadOsVersionInfo();
    return info;
}

// Gives exactly one bit, so the result can be tested against a mask of several families. Version
// 6.1 gives 4096 on a workstation and 2048 on a server; 6.2 and 10.0 have no bit of their own and
// give 1.
uint32 OsFamilyBitOf(const OsVersionInfo& info) {
    uint32 major = info.majorVersion;
    uint32 minor = info.minorVersion;
    // Any other product kind, 0 included, counts as a server in the version 6 cases below.
    bool workstation = info.productKind == VER_NT_WORKSTATION;
    switch (info.platformId) {
    case VER_PLATFORM_WIN32s: return 2;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (major != 4) return 1;
        // Windows 95 is 4.0, 98 is 4.10 and ME is 4.90, so the tests must run in rising order of
        // the minor version.
        if (minor < 10) return 4;
        if (minor < 90) return 8;
        return 16;
    case VER_PLATFORM_WIN32_NT:
        if (major <= 3) return 32;
        if (major == 4) return 64;
        if (major == 5) {
            if (minor == 0) return 128;
            if (minor == 1) return 256;
            if (minor == 2) return 512;
            return 1;
        }
        if (major == 6) {
            if (minor == 0) return workstation ? 1024 : 2048;
            if (minor == 1) return workstation ? 4096 : 2048;
            return 1;
        }
        return 1;
    default: return 1;
    }
}

uint32 GetOsFamilyBit() { return OsFamilyBitOf(GetOsVersionInfo()); }

bool IsNtPlatform() { return GetOsVersionInfo().platformId == VER_PLATFORM_WIN32_NT; }

// Includes Windows ME, which is version 4.90 of the same platform.
bool IsWindows9x() {
    const OsVersionInfo& info = GetOsVersionInfo();
    return info.platformId == VER_PLATFORM_WIN32_WINDOWS && info.majorVersion == 4;
}

// Compares exact minor versions, so ME (90) is left out. CreateProgramsLink relies on this to
// decide whether an all-users link needs a second copy.
bool IsWindows95Or98() {
    const OsVersionInfo& info = GetOsVersionInfo();
    return IsWindows9x() && (info.minorVersion == 0 || info.minorVersion == 10);
}

// Server 2008 R2 is version 6.1 too; only the product kind tells it from Windows 7.
bool IsWindows7() {
    const OsVersionInfo& info = GetOsVersionInfo();
    return info.platformId == VER_PLATFORM_WIN32_NT && info.majorVersion == 6 && info.minorVersion == 1 &&
           info.productKind == VER_NT_WORKSTATION;
}

bool IsWorkstation() { return GetOsVersionInfo().productKind == VER_NT_WORKSTATION; }

// Builds the text from left to right: system name, edition, " x64", service pack. Version 6.1 on a
// 64-bit workstation with product type 48 and "Service Pack 1" gives "Windows 7 Professional x64
// Service Pack 1"; with ShortForm it is "Windows 7 Service Pack 1", and with OmitServicePack
// added, "Windows 7".
String DescribeOsVersion(const OsVersionInfo& info, uint32 flags) {
    const bool shortForm = (flags & ShortForm) != 0;
    const uint32 major = info.majorVersion;
    const uint32 minor = info.minorVersion;
    // On the 9x systems the high word of the build number repeats the version. Windows 98 SE
    // reports 0x040A08AE, and the low word 0x08AE is the 2222 tested below.
    const uint32 build = info.buildNumber & 0xFFFF;
    const uint16_t suite = info.suiteMask;
    const bool workstation = info.productKind == VER_NT_WORKSTATION;
    String text("Windows ");

    if (info.platformId == VER_PLATFORM_WIN32s) {
        text.AppendFormat("%u.%u", major, minor);
    } else if (info.platformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (major != 4) {
            text.AppendFormat("9x %u.%u", major, minor);
        } else if (minor < 10) {
            text.Append("95");
            if (!shortForm && build == 1111) text.Append(" OSR2");
        } else if (minor < 90) {
            text.Append("98");
            if (!shortForm && build == 2222) text.Append(" SE");
        } else {
            text.Append("ME");
        }
    } else if (info.platformId == VER_PLATFORM_WIN32_NT) {
        if (major == 5 && minor == 0) {
            text.Append("2000");
            if (!shortForm) {
                // The suite bits only matter once a workstation is ruled out, and the first match
                // wins: with both bits set, Enterprise decides.
                if (workstation) text.Append(" Professional");
                else if (suite & SuiteEnterprise) text.Append(" Advanced Server");
                else if (suite & SuiteDatacenter) text.Append(" Datacenter Server");
                else text.Append(" Server");
            }
        } else if (major == 5 && minor == 1) {
            text.Append("XP");
            if (!shortForm) {
                text.Append((suite & SuitePersonal) ? " Home" : " Professional");
                if (suite & SuiteEmbedded) text.Append(" Embedded");
                // Metric asks the running system and not `info`, so these suffixes describe this
                // machine even when the record passed in is another one.
                if (Metric(SM_MEDIACENTER)) text.Append(" Media Center");
                if (Metric(SM_STARTER)) text.Append(" Starter");
                if (Metric(SM_TABLETPC)) text.Append(" Tablet PC");
            }
        } else if (major == 5 && minor == 2 && workstation && info.is64Bit) {
            // XP x64 shares version 5.2 with Server 2003. This branch has to come before the
            // general 5.2 one, or a 64-bit workstation would be named as a server.
            text.Append(shortForm ? "XP" : "XP Professional");
        } else if (major == 5 && minor == 2) {
            if (!shortForm) {
                text.Append((suite & SuiteStorageServer) ? "Storage Server 2003" : "Server 2003");
                if (Metric(SM_SERVERR2)) text.Append(" R2");
                if (suite & SuiteEnterprise) text.Append(" Enterprise");
                if (suite & SuiteDatacenter) text.Append(" Datacenter");
                if (suite & SuiteBlade) text.Append(" Web");
                if (suite & SuiteComputeCluster) text.Append(" Compute Cluster");
            }
        } else if (major == 5) {
            text.AppendFormat("NT 5.%u", minor);
        } else if (major == 6 && minor == 0 && workstation) {
            text.Append("Vista");
            // The suite bit is used only when there is no product type; otherwise the edition is
            // appended from the table further down and would show up twice.
            if (!shortForm && info.productType == 0 && (suite & SuitePersonal)) text.Append(" Home");
        } else if (major == 6 && minor <= 1 && !workstation) {
            text.Append(minor == 0 ? "Server 2008" : "Server 2008 R2");
            // As with Vista, the suite bits stand in only for a missing product type.
            if (!shortForm && info.productType == 0) {
                if (suite & SuiteDatacenter) text.Append(" Datacenter");
                if (suite & SuiteEnterprise) text.Append(" Enterprise");
            }
        } else if (major == 6 && minor == 1) {
            text.Append("7");
        } else if (major == 6) {
            // Reached by 6.2 and later 6.x workstations and servers, for example as "NT 6.2".
            text.AppendFormat("NT 6.%u", minor);
        } else {
            // Takes the versions without a branch of their own: 4.0 becomes "NT 4.0" and 10.0
            // becomes "NT 10.0".
            text.AppendFormat("NT %u.%u", major, minor);
        }
    }
    // The editions follow the name; the short form goes straight on to the
    // service pack.
    if (!shortForm) {
        if (major >= 6) {
            if (const char* product = ProductTypeText(info.productType)) text.Append(product);
        }
        if (info.is64Bit) text.Append(" x64");
    }
    if (!(flags & OmitServicePack)) {
        // Adds the separating blank unless the service-pack text brings its own. With an empty
        // text the blank is left at the end, and the TrimRight below removes it.
        if (info.servicePack[0] != ' ') text.Append(' ');
        text.Append(info.servicePack);
    }
    text.TrimRight(String::WhiteSpace);
    return text;
}

String DescribeOs(uint32 flags) { return DescribeOsVersion(GetOsVersionInfo(), flags); }

bool IsWow64Process(HANDLE process) {
#if defined(_WIN64)
    // A 64-bit process is never a Wow64 process: only another one is asked.
    if (!process || process == GetCurrentProcess()) return false;
#endif
    // Systems without this entry point are answered with false, as is a failed query, so false can
    // also mean "not known".
    auto isWow64Process = Kernel32Entry<IsWow64ProcessFunction>("IsWow64Process");
    if (!isWow64Process) return false;
    BOOL wow64 = FALSE;
    if (!isWow64Process(process ? process : GetCurrentProcess(), &wow64)) return false;
    return wow64 != FALSE;
}

bool NoWow64RedirectionPossible() {
#if defined(_WIN64)
    return true;
#else
    // Null asks about the current process. A 32-bit program on 32-bit Windows gets false, as it
    // has no redirection to switch off.
    return IsWow64Process(nullptr);
#endif
}

// Each successful call needs a matching RevertWow64FsRedirection on the same thread with the value
// stored here. Until then, a 32-bit process sees the real System32 folder instead of SysWOW64,
// which also affects DLLs loaded in between.
bool DisableWow64FsRedirection(void** oldValue) {
    // Cleared first, so the caller holds a defined value on the paths that return without
    // switching anything.
    if (oldValue) *oldValue = nullptr;
#if defined(_WIN64)
    return true;
#else
    auto disable = Kernel32Entry<Wow64DisableFunction>("Wow64DisableWow64FsRedirection");
    if (!disable) return false;
    PVOID old = nullptr;
    BOOL ok = disable(&old);
    if (oldValue) *oldValue = old;
    return ok != FALSE;
#endif
}

bool RevertWow64FsRedirection(void* oldValue) {
#if defined(_WIN64)
    (void)oldValue;
    return true;
#else
    // The value must be the one the disabling call handed out. False means that the entry point is
    // missing or the system refused it.
    auto revert = Kernel32Entry<Wow64RevertFunction>("Wow64RevertWow64FsRedirection");
    if (!revert) return false;
    return revert(oldValue) != FALSE;
#endif
}

String InternetExplorerVersion() {
    // Read only: a missing key is not created.
    return ReadValuePath(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\Version", "",
                         RegistryKey::OpenOnly);
}

namespace {

String LocaleText(LCTYPE type) {
    wchar_t buffer[1024];
    // The count includes the terminating null, so 0 can only mean failure, which is returned as an
    // empty string.
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 1024);
    if (n <= 0) return String();
    return Utf8FromWide(buffer);
}

}  // namespace

String UserLanguageName() { return LocaleText(LOCALE_SLANGUAGE); }

void DebugOutput(const char* text) { OutputDebugStringW(WideText(text)); }
String UserLanguageNativeName() { return LocaleText(LOCALE_SNATIVELANGNAME); }
