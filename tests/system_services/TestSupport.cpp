// Fixtures shared by the system services tests (see TestSupport.h).
#include "TestSupport.h"

#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

namespace {

// Wide calls: the names inside may be of any script.
void DeleteFolderTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    // A folder that is missing or cannot be listed skips the loop.
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following "." would recurse into the same folder without end, and ".." would climb
            // out of the tree. The continue still runs FindNextFileW in the loop's condition.
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            // A read-only file cannot be deleted, so the attributes are reset first. The folder
            // test below uses the copy in entry, which this call does not change.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) DeleteFolderTree(child);
            else DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &entry));
        // The search handle must be closed before the folder it has open can be removed.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

// Shared by ScratchFolder and ScratchKey. Together with the process id it keeps names apart within
// a run and between runs at the same time: in process 1234 a first folder ends in "1234-1" and a
// key made next in "1234-2".
int g_counter = 0;

}  // namespace

ScratchFolder::ScratchFolder() {
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof(temp), temp);
    char name[64];
    snprintf(name, sizeof(name), "lanthorn-services-%lu-%d", GetCurrentProcessId(), ++g_counter);
    // GetTempPathA ends its path with a backslash, so none is added here; path_ itself has none at
    // its end, and Join puts one in.
    path_ = std::string(temp) + name;
    CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { DeleteFolderTree(std::wstring(path_.begin(), path_.end())); }

// Only the name is made here; the key appears once a test creates it or something below it.
ScratchKey::ScratchKey() {
    char name[96];
    snprintf(name, sizeof(name), "Software\\LanthornTests\\run-%lu-%d", GetCurrentProcessId(), ++g_counter);
    subKey_ = name;
}

ScratchKey::~ScratchKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, subKey_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, subKey_.c_str());
    // The parent is shared with other scratch keys. RegDeleteKeyA refuses a key that still has
    // subkeys, so the parent goes only with the last of them.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\LanthornTests");
}

SavedValue::SavedValue(HKEY root, const std::string& keyPath, const std::string& valueName)
    : root_(root), keyPath_(keyPath), valueName_(valueName) {
    HKEY key;
    if (RegOpenKeyExA(root_, keyPath_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    // The first query asks only for the size, the second fetches the data. existed_ becomes true
    // only after both succeed, and it decides whether the destructor writes the value back or
    // removes it.
    if (RegQueryValueExA(key, valueName_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
        data_.resize(size);
        if (RegQueryValueExA(key, valueName_.c_str(), nullptr, &type_, reinterpret_cast<BYTE*>(&data_[0]), &size) ==
            ERROR_SUCCESS) {
            data_.resize(size);
            existed_ = true;
        }
    }
    RegCloseKey(key);
}

SavedValue::~SavedValue() {
    if (existed_) {
        HKEY key;
        // Creates the key if need be, since the test may have deleted it along with the value.
        if (RegCreateKeyExA(root_, keyPath_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            // data_ holds the bytes as they were read, with any terminator already counted, so
            // nothing is added to the size as Set does.
            RegSetValueExA(key, valueName_.c_str(), 0, type_, reinterpret_cast<const BYTE*>(data_.data()),
                           static_cast<DWORD>(data_.size()));
            RegCloseKey(key);
        }
    } else {
        Remove();
    }
}

void SavedValue::Set(const std::string& text, DWORD type) {
    HKEY key;
    // A failure here leaves only Set, not the calling test, which goes on with the failure
    // recorded.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(root_, keyPath_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    // The size counts the terminator: "abc" is stored as 4 bytes.
    RegSetValueExA(key, valueName_.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

void SavedValue::Remove() {
    HKEY key;
    // With no key there is no value to remove, so this is not an error.
    if (RegOpenKeyExA(root_, keyPath_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, valueName_.c_str());
    RegCloseKey(key);
}

MessageBoxWatcher::MessageBoxWatcher(const std::string& caption, DWORD timeoutMs)
    : caption_(caption), timeoutMs_(timeoutMs) {
    // A message box blocks the thread that shows it, so the watching needs a thread of its own.
    // The members it uses are all initialised before this line.
    thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

// The thread works on this object through its pointer and must end before the members go; this can
// take the rest of the timeout.
MessageBoxWatcher::~MessageBoxWatcher() { Wait(); }

// Text may be read only after this returns, because the thread fills text_ and seen_ without a
// lock. The wait ends because Watch gives up after its timeout. A second call finds thread_ null
// and returns the same answer.
bool MessageBoxWatcher::Wait() {
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return seen_;
}

namespace {

// Carries the wanted caption into FindBox through the LPARAM and the window back out; found stays
// null if nothing matched.
struct BoxSearch {
    const std::string* caption;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
    BoxSearch* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[256];
    // The process check leaves alone a box with the same caption that belongs to another program.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        GetWindowTextA(window, caption, sizeof(caption)) > 0 && *search->caption == caption) {
        search->found = window;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

// Texts of several static controls are joined in enumeration order with nothing between them.
BOOL CALLBACK CollectStaticText(HWND window, LPARAM parameter) {
    char className[32];
    char text[1024];
    if (GetClassNameA(window, className, sizeof(className)) && lstrcmpiA(className, "Static") == 0 &&
        GetWindowTextA(window, text, sizeof(text)) > 0) {
        *reinterpret_cast<std::string*>(parameter) += text;
    }
    return TRUE;
}

}  // namespace

DWORD WINAPI MessageBoxWatcher::Watch(LPVOID self) {
    MessageBoxWatcher* watcher = static_cast<MessageBoxWatcher*>(self);
    // Counts sleeps rather than reading a clock: the default 5000 ms gives 250 looks 20 ms apart,
    // and a timeout of 0 gives none.
    for (DWORD waited = 0; waited < watcher->timeoutMs_; waited += 20) {
        BoxSearch search = {&watcher->caption_, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            // The text has to be collected before the box is told to close, as its controls vanish
            // with it.
            EnumChildWindows(search.found, CollectStaticText, reinterpret_cast<LPARAM>(&watcher->text_));
            watcher->seen_ = true;
            // Acts like a press of the OK button; posting does not wait for the box's thread to
            // handle it.
            PostMessageA(search.found, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(20);
    }
    return 0;
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that cannot be opened gives the same empty string as an empty one. Binary mode keeps line
// ends as they are stored.
std::string ReadWholeFile(const std::string& path) {
    std::string data;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return data;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, n);
    fclose(file);
    return data;
}

void WriteWholeFile(const std::string& path, const std::string& data) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

std::string TestProgramFolder() {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string text(path, n);
    // Cuts the last backslash too, so callers add their own: "C:\t\a.exe" gives "C:\t".
    return text.substr(0, text.rfind('\\'));
}

std::string SystemFolder() {
    char path[MAX_PATH + 1];
    UINT n = GetSystemDirectoryA(path, sizeof(path));
    return std::string(path, n);
}

// Compares the spelling without regard to case; a short name and its long form count as different.
bool SamePathText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool RunningUnderWine() {
    // ntdll.dll is loaded in every Windows process, so its handle is only looked up and needs no
    // release. Wine's own ntdll exports wine_get_version; that of Windows does not.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
