// A product of many scripts end to end: the installer built by lanthorn-build
// from make-unicode-project.sh installs into C:\Привет ملف and its
// uninstaller removes everything again, itself through its self-removal
// batch. Every name and text is checked through the wide calls, so that
// what the test expects does not depend on any ANSI code page. A payload of
// the older kind (Windows-1252 texts) installs with its texts read in the
// system's ANSI code page, and an uninstaller reads the Uninstall.DAT of an
// earlier installation in that code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WindowsTestSupport.h"
#include "support/ShellLinkReader.h"
#include "support/UnicodeNames.h"
#include "system/ShellFolders.h"
#include "system/Windows.h"

namespace {

using test_support::ThreeByteLetterPath;
using test_support::Utf8Of;
using test_support::WideOf;
using testsupport::WindowsPath;

const char kProduct[] = "Lanthorn Test Ελληνικά 説明書";
const char kTarget[] = "C:\\Привет ملف";
const char kOldTarget[] = "C:\\Lanthorn Test Café";

std::string Installer(const char* name) { return WindowsPath(LANTHORN_INSTALLER_FIXTURES) + "\\" + name + ".exe"; }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs a command line (UTF-8) and waits for it; its exit code, -1 when it
// did not start or end in time.
long RunAndWait(const std::string& commandLine) {
    std::wstring line = WideOf(commandLine);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 180000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(WideOf(path).c_str()); }
bool IsFile(const std::string& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFolder(const std::string& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Bytes(const std::string& path) {
    HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(file);
    return ok;
}

// A text value (UTF-8); "<none>" when the key or value is missing. An
// empty name is the key's default value.
std::string Value(HKEY root, const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, WideOf(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<none>";
    wchar_t data[2048];
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    LONG result = RegQueryValueExW(handle, WideOf(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS) return "<none>";
    data[size / sizeof(wchar_t)] = 0;
    return Utf8Of(data);
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, WideOf(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

std::string UninstallKey(const std::string& product) { return std::string(UninstallKeyPath) + "\\" + product; }

void RemoveTree(const std::string& path) {
    std::wstring wide = WideOf(path);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::string child = path + "\\" + Utf8Of(name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesW(WideOf(child).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(WideOf(child).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(wide.c_str());
}

const std::string kStartMenu = std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Test Привет";
const std::string kDesktopFolder = std::string(DesktopAllDir().CStr()) + "\\Lanthorn Test ملف";
const std::string kShortcut = "Привет 📦 ярлык.lnk";
const std::string kSoftwareKey = "Software\\Lanthorn Test Привет";
const char kExtension[] = ".lanthornтест";
const char kDocumentType[] = "LanthornTest.Документ";

void RemoveUnicodeProduct() {
    RemoveTree(kTarget);
    RemoveTree(kOldTarget);
    RemoveTree(kStartMenu);
    RemoveTree(kDesktopFolder);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, WideOf(kSoftwareKey).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, WideOf(UninstallKey(kProduct)).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, WideOf(kExtension).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, WideOf(kDocumentType).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, WideOf(UninstallKey("Lanthorn Test Café")).c_str());
}

class UnicodeRunTest : public testing::Test {
protected:
    void SetUp() override {
        RemoveUnicodeProduct();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        RemoveUnicodeProduct();
    }
};

// Everything the installation makes carries its real name and text, and
// the uninstaller, run from the non-ASCII folder, takes all of it away,
// its own file and folders through its self-removal batch.
TEST_F(UnicodeRunTest, ProductOfManyScriptsInstallsAndGoesAgain) {
    const std::string target = kTarget;
    const std::string uninstall = target + "\\Удалить";
    ASSERT_EQ(1, RunAndWait(Quoted(Installer("unicode")) + " /a /d:" + Quoted(target)));

    // Files and folders of every script, and a path of 259 characters.
    const std::string longPath = ThreeByteLetterPath(target);
    ASSERT_EQ(259u, WideOf(longPath).size());
    const std::vector<std::string> files = {
        target + "\\Zażółć gęślą.txt", target + "\\Ελληνικά\\Ελληνικά.txt", target + "\\Привет.txt",
        target + "\\説明書\\説明書.txt", target + "\\ملف.txt", target + "\\📦 box.txt",
        target + "\\Привет ярлык.txt", longPath, uninstall + "\\Uninstall.exe",
    };
    for (const std::string& file : files) EXPECT_TRUE(IsFile(file)) << file;
    EXPECT_EQ("Привет\r\n", Bytes(target + "\\Привет.txt"));
    EXPECT_EQ("long\r\n", Bytes(longPath));

    // The post-installation batch got the folder through its environment.
    EXPECT_TRUE(IsFolder(target + "\\made by batch"));

    // Shortcuts in the Start-menu folder and the desktop folder, whose
    // desktop.ini names the icon in UTF-16.
    for (const std::string& folder : {kStartMenu + "\\説明書", kDesktopFolder}) {
        test_support::LinkContents link;
        ASSERT_TRUE(test_support::ReadLink(folder + "\\" + kShortcut, link)) << folder;
        // From the link's item list: the link's 8-bit path field is in the
        // ANSI code page of the process that saved it (the installer's is
        // UTF-8, this test's is not).
        EXPECT_EQ(target + "\\Привет ярлык.txt", link.listedTarget);
    }
    const std::string ini = Bytes(kDesktopFolder + "\\Desktop.ini");
    const std::wstring iconLine = L"IconFile=" + WideOf(uninstall + "\\Desktop Icon.ico");
    ASSERT_GE(ini.size(), 2u);
    EXPECT_EQ("\xFF\xFE", ini.substr(0, 2));
    EXPECT_NE(std::string::npos,
              ini.find(std::string(reinterpret_cast<const char*>(iconLine.data()), iconLine.size() * 2)));
    wchar_t read[MAX_PATH] = L"";
    GetPrivateProfileStringW(L".ShellClassInfo", L"IconFile", L"", read, MAX_PATH,
                             WideOf(kDesktopFolder + "\\Desktop.ini").c_str());
    EXPECT_EQ(uninstall + "\\Desktop Icon.ico", Utf8Of(read));

    // The uninstall key, a registry value and the association.
    const std::string key = UninstallKey(kProduct);
    const struct {
        HKEY root;
        std::string key;
        const char* name;
        std::string expected;
    } values[] = {
        {HKEY_LOCAL_MACHINE, key, "DisplayName", kProduct},
        {HKEY_LOCAL_MACHINE, key, "Publisher", "Zażółć gęślą 📦"},
        {HKEY_LOCAL_MACHINE, key, "InstallLocation", target},
        {HKEY_LOCAL_MACHINE, key, "UninstallSubdir", "Удалить"},
        {HKEY_LOCAL_MACHINE, key, "ProductStartMenu", "Lanthorn Test Привет\\説明書"},
        {HKEY_LOCAL_MACHINE, key, "FileTextEncoding", "UTF-8"},
        {HKEY_LOCAL_MACHINE, kSoftwareKey, "Папка", target + "\\説明書"},
        {HKEY_CLASSES_ROOT, kExtension, "", kDocumentType},
        {HKEY_CLASSES_ROOT, kDocumentType, "", "説明書 ملف"},
    };
    for (const auto& v : values) EXPECT_EQ(v.expected, Value(v.root, v.key, v.name)) << v.key << " " << v.name;
    EXPECT_NE(std::string::npos, Value(HKEY_LOCAL_MACHINE, key, "UninstallString").find(uninstall + "\\Uninstall.exe"));
    EXPECT_NE(std::string::npos, Value(HKEY_CLASSES_ROOT, std::string(kDocumentType) + "\\shell\\open\\command", "")
                                     .find(target + "\\Привет.txt"));

    // Install.LOG and Uninstall.DAT: UTF-8, without a byte-order mark.
    const std::string log = Bytes(uninstall + "\\Install.LOG");
    const std::string data = Bytes(uninstall + "\\Uninstall.DAT");
    for (const std::string* text : {&log, &data}) {
        ASSERT_NE("<missing>", *text);
        EXPECT_NE(0u, text->find("\xEF\xBB\xBF"));
        EXPECT_FALSE(WideOf(*text).empty());
    }
    EXPECT_NE(std::string::npos, log.find(kProduct)) << log;
    EXPECT_NE(std::string::npos, data.find(target + "\\ملف.txt\r\n")) << data;
    EXPECT_NE(std::string::npos, data.find(longPath + "\r\n"));
    EXPECT_NE(std::string::npos, data.find("~" + target + "\\説明書\r\n"));

    // The uninstaller removes all of it; its own file and folders go with
    // the self-removal batch once it has ended.
    ASSERT_EQ(0, RunAndWait(Quoted(uninstall + "\\Uninstall.exe") + " /a /u:" + Quoted(kProduct)));
    for (int i = 0; i < 300 && Attributes(target) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Attributes(target)) << "the installation folder is still there";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Attributes(kStartMenu));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Attributes(kDesktopFolder));
    for (const auto& k : {std::make_pair(HKEY_LOCAL_MACHINE, key), std::make_pair(HKEY_LOCAL_MACHINE, kSoftwareKey),
                          std::make_pair(HKEY_CLASSES_ROOT, std::string(kExtension)),
                          std::make_pair(HKEY_CLASSES_ROOT, std::string(kDocumentType))}) {
        EXPECT_FALSE(KeyExists(k.first, k.second)) << k.second;
    }
}

// A payload of the older kind holds Windows-1252: the installer reads it in
// the system's ANSI code page (Windows-1252 in the test's prefix). Its
// uninstaller then reads an Uninstall.DAT of an earlier installation,
// written in that code page under a key without FileTextEncoding.
TEST_F(UnicodeRunTest, OlderPayloadAndOlderUninstallFilesAreReadInTheAnsiCodePage) {
    wchar_t codePage[8] = L"";
    GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, codePage, 8);
    if (std::wstring(codePage) != L"1252") GTEST_SKIP() << "the prefix's ANSI code page is not Windows-1252";
    const char product[] = "Lanthorn Test Café";
    // A folder an earlier installer could have written in Windows-1252.
    const std::string target = kOldTarget;
    const std::string key = UninstallKey(product);
    ASSERT_EQ(1, RunAndWait(Quoted(Installer("old-kind")) + " /a /d:" + Quoted(target)));
    EXPECT_TRUE(IsFile(target + "\\Café.txt"));
    EXPECT_EQ(product, Value(HKEY_LOCAL_MACHINE, key, "DisplayName"));
    EXPECT_EQ("Señor Niño", Value(HKEY_LOCAL_MACHINE, key, "Publisher"));

    // As an earlier installer left it: Uninstall.DAT in Windows-1252, no
    // record of the encoding in the key.
    const std::string dataPath = target + "\\Uninstall.DAT";
    const std::wstring data = WideOf(Bytes(dataPath));
    ASSERT_NE(std::wstring::npos, data.find(L"Caf\u00E9.txt"));
    std::string ansi(data.size() * 2, '\0');
    ansi.resize(static_cast<size_t>(WideCharToMultiByte(1252, 0, data.data(), static_cast<int>(data.size()), &ansi[0],
                                                        static_cast<int>(ansi.size()), nullptr, nullptr)));
    ASSERT_NE(std::string::npos, ansi.find("Caf\xE9.txt"));
    ASSERT_TRUE(WriteBytes(dataPath, ansi));
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideOf(key).c_str(), 0, KEY_SET_VALUE, &handle));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(handle, L"FileTextEncoding"));
    RegCloseKey(handle);

    ASSERT_EQ(0, RunAndWait(Quoted(target + "\\Uninstall.exe") + " /a /u:" + Quoted(product)));
    for (int i = 0; i < 300 && Attributes(target) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    EXPECT_FALSE(IsFile(target + "\\Café.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Attributes(target));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key));
}

}  // namespace
