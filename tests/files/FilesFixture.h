// Test support of the file-step tests: a run prepared for one installation
// into a scratch folder (settings with the texts the steps print, the
// folders, an empty log, record list and run state), archives built from records through the payload writer and put
// where LoadArchive leaves them, the system's pending rename list kept as it
// was, and small readers of file times.
#pragma once

#include <string>
#include <vector>

#include "app/common/RunContext.h"
#include "core/String.h"
#include "core/TextFormat.h"
#include "format/InstallerSettings.h"
#include "format/PayloadFormat.h"
#include "support/PendingRenamesKept.h"
#include "system/Windows.h"

namespace files_test {

// Texts of the string table the file step prints.
extern const char kCreateFolderText[];  // row CannotCreateFolder
extern const char kWriteFailedText[];   // row CannotWriteFile
extern const char kHiddenPathText[];    // row ProgressTitle

struct ArchiveFile {
    ArchiveFileRecord record;
    std::string content;
};

// A record with the usual test time (2021-06-15 10:30:20).
ArchiveFile File(const char* name, const std::string& content, uint32 kind = 0, uint32 flags = 0,
                 const char* destination = "");
extern const TimeRecord kRecordTime;

struct TestArchive {
    std::string bytes;
    PayloadHeader header;
};
// The records in blocks of blockSize decoded bytes, compressed as literal
// runs when asked (the settings then need CompressedArchive).
TestArchive BuildArchive(const std::vector<ArchiveFile>& files, int32 blockSize = 4096, bool compressed = false);
// Puts the archive into the run state as LoadArchive leaves it.
void UseArchive(const TestArchive& archive);

// A new installation: settings with the given flags and the test texts, a
// new run with the installation, uninstall and shared folders (folder
// variables point at them), everything else empty.
void PrepareInstallation(const String& installFolder, const String& uninstallFolder, const String& sharedFolder,
                         uint64 flags);
// The run that PrepareInstallation made.
RunContext& CurrentRun();
// DeleteBeforeInstall and InstallFiles of the archive.
void Install(const TestArchive& archive);

std::string LogText();
std::string ErrorText();
std::string RecordLines();
bool Installed(const String& path);

// Last-write time of a file in local time, and setting it.
DateTime LastWrite(const String& path);
void SetLastWrite(const String& path, const DateTime& time);
// The DLL built with the tests, whose version resource reads 2.5.0.10.
String VersionFixturePath();
// Names of the files in a folder (not below it).
std::vector<std::string> FilesIn(const String& folder);

// Kept as it was before the test (tests/support/PendingRenamesKept.h).
using testsupport::PendingRenamesKept;

// The pending moves (source, destination) and deletions (source, "") now
// in the list, their names as the list holds them.
std::vector<std::pair<std::string, std::string>> PendingRenames();

}  // namespace files_test
