// Fixtures shared by the system services tests: a scratch folder of the
// test's own, a scratch registry key, and a registry value that is put back
// as it was when the test ends.
#pragma once

#include <string>

#include "system/Windows.h"

// A new empty folder under the temporary folder, removed with everything in
// it on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Join(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// HKEY_CURRENT_USER\Software\LanthornTests\<unique>, deleted with its tree
// on destruction.
class ScratchKey {
public:
    ScratchKey();
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // The key path below HKEY_CURRENT_USER.
    const std::string& SubKey() const { return subKey_; }

private:
    std::string subKey_;
};

// Remembers a registry value (or its absence) and restores it on
// destruction; Set and Remove change it meanwhile.
class SavedValue {
public:
    SavedValue(HKEY root, const std::string& keyPath, const std::string& valueName);
    ~SavedValue();
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

    void Set(const std::string& text, DWORD type = REG_SZ);
    void Remove();

private:
    HKEY root_;
    std::string keyPath_;
    std::string valueName_;
    bool existed_ = false;
    DWORD type_ = 0;
    std::string data_;
};

// Watches for a message box with the given caption shown by this process,
// records its text and closes it. Start it before the call that may show
// the box; Wait returns whether a box appeared within the time given.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(const std::string& caption, DWORD timeoutMs = 5000);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    bool Wait();
    const std::string& Text() const { return text_; }

private:
    static DWORD WINAPI Watch(LPVOID self);

    std::string caption_;
    DWORD timeoutMs_;
    std::string text_;
    bool seen_ = false;
    HANDLE thread_ = nullptr;
};

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);
// The folder of the running test program.
std::string TestProgramFolder();
// The system folder, as the system reports it.
std::string SystemFolder();
bool SamePathText(const std::string& a, const std::string& b);
bool RunningUnderWine();
