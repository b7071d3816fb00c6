// Test helpers for the file-system tests: a scratch folder of each test's
// own (removed afterwards, without ever following a link out of it), small
// file helpers that use the Windows API directly rather than the code under
// test, and the making of a directory link (a junction on Windows, a Unix
// symbolic link under Wine, which shows those as reparse points).
#pragma once

#include <string>

#include "core/String.h"
#include "system/Windows.h"

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const String& Path() const { return path_; }
    String operator/(const char* name) const;
    // Creates the file (and its folders) with the given bytes.
    String MakeFile(const char* name, const std::string& contents) const;
    String MakeDirectory(const char* name) const;

private:
    String path_;
};

bool RunningOnWine();
// Removes a tree with the plain API; links inside are not followed.
void RemoveTreeForTest(const String& path);
bool PathExists(const String& path);
std::string ReadBytes(const String& path);
void WriteBytes(const String& path, const std::string& contents);
// Makes `link` a directory link to `target`; on failure `why` says why.
bool MakeDirectoryLink(const String& link, const String& target, std::string& why);
// Under Wine: the Unix path of a Windows path (empty elsewhere), and a Unix
// program started from a command line (Wine does not wait for it).
std::string UnixPathOf(const String& path);
bool StartUnixProgram(const std::string& commandLine);
// Makes the drive letter name `folder`, as SUBST does (under Wine: a link
// in the prefix's dosdevices folder); on failure `why` says why.
bool MapDriveLetter(char letter, const String& folder, std::string& why);
void UnmapDriveLetter(char letter, const String& folder);
// Holds a file open without sharing until destroyed (or Release()).
class FileHolder {
public:
    explicit FileHolder(const String& path);
    ~FileHolder() { Release(); }
    bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release();

private:
    HANDLE handle_;
};
