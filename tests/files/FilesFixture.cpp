// Test support of the file-step tests (see FilesFixture.h).
#include "FilesFixture.h"

#include <gtest/gtest.h>

#include "PayloadFixture.h"
#include "app/install/ProductFiles.h"
#include "support/TestRun.h"
#include "format/PayloadWriter.h"
#include "system/PendingRenameList.h"

namespace files_test {

// Builds archives in memory, prepares a run with known settings, and reads back what the run did
// to files, logs and the pending-rename list. PrepareInstallation comes first: it resets the
// global settings and sets the run that the installing and log-reading helpers work on. The three
// texts are stored as language strings there, so tests can look for them in the output.
const char kCreateFolderText[] = "Cannot create the folder";
const char kWriteFailedText[] = "Cannot write the file";
const char kHiddenPathText[] = "Copying files...";
const TimeRecord kRecordTime{2021, 6, 15, 10, 30, 20};

namespace {

// Wraps the data in a literal block, so the compressed path is exercised without a real
// compressor. The last argument is the writer's context pointer, passed as null below.
void LiteralEncoder(const char* data, int32 size, String& out, void*) {
    out = fixture::S(fixture::LiteralBlock(std::string(data, size_t(size))));
}

String Text(const std::string& s) { return fixture::S(s); }

}  // namespace

// The record carries no size; that comes from the content when the archive is built. The fixed
// time gives tests a known value to compare written files with.
ArchiveFile File(const char* name, const std::string& content, uint32 kind, uint32 flags, const char* destination) {
    ArchiveFile file;
    file.record.name = name;
    file.record.kind = kind;
    file.record.flags = flags;
    file.record.time = kRecordTime;
    file.record.destination = destination;
    file.content = content;
    return file;
}

TestArchive BuildArchive(const std::vector<ArchiveFile>& files, int32 blockSize, bool compressed) {
    TestArchive archive;
    ArchiveWriter writer(blockSize, compressed ? LiteralEncoder : nullptr, nullptr);
    for (const ArchiveFile& file : files) {
        writer.AddUnit(EncodeFileUnit(file.record, file.content.data(), int32(file.content.size())));
        // Sizes are appended in the order of the units, so entry i belongs to file i. Contents of
        // 12 and 11 bytes give a count of 2 and the sizes 12 and 11.
        archive.header.fileSizes.Append(int32(file.content.size()));
    }
    // The writer has to be finished before its bytes are taken. The archive size below counts
    // those stored bytes, not the sum of the contents.
    writer.Finish();
    archive.bytes = fixture::Std(writer.Archive());
    archive.header.fileCount = int32(files.size());
    archive.header.archiveSize = int32(archive.bytes.size());
    return archive;
}

namespace {
// Null until PrepareInstallation is called, and pointed at another run by each further call. It
// does not own the run.
RunContext* g_run = nullptr;
}  // namespace

RunContext& CurrentRun() { return *g_run; }

// The header and the bytes must come from the same TestArchive, because the sizes in the one
// describe the other.
void UseArchive(const TestArchive& archive) {
    InstallRunState& state = CurrentRun().state;
    state.payloadHeader = archive.header;
    state.archive.UseMemory(Text(archive.bytes));
}

void PrepareInstallation(const String& installFolder, const String& uninstallFolder, const String& sharedFolder,
                         uint64 flags) {
    InstallerSettings& settings = Settings();
    // Assigning a new object clears records, rules and strings of an earlier test. References to
    // the settings stay valid, as the object itself remains.
    settings = InstallerSettings();
    settings.flags = flags;
    settings.productName = "Lanthorn Test Product";
    settings.sharedPath = sharedFolder;
    settings.uninstallerFileName = "Uninstall Test.exe";
    // Becomes language 0, the one the three texts are set for and the current language selects.
    settings.strings.languageNames.Append("English");
    settings.strings.Set(StringRow::CannotCreateFolder, 0, kCreateFolderText);
    settings.strings.Set(StringRow::CannotWriteFile, 0, kWriteFailedText);
    settings.strings.Set(StringRow::ProgressTitle, 0, kHiddenPathText);
    settings.currentLanguage = 0;

    CommandLineOptions options;
    options.installDirectory = installFolder;
    g_run = &test_support::NewRun(options);
    g_run->choices.uninstallFolder = uninstallFolder;
}

void Install(const TestArchive& archive) {
    UseArchive(archive);
    // Deletion rules run before any file is written, so they act on what was in the folder
    // beforehand.
    DeleteBeforeInstall(CurrentRun());
    InstallFiles(CurrentRun());
}

std::string LogText() { return CurrentRun().log.logText.CStr(); }
std::string ErrorText() { return CurrentRun().log.errorText.CStr(); }
std::string RecordLines() { return CurrentRun().uninstallData.RecordLines().CStr(); }
bool Installed(const String& path) { return CurrentRun().state.installedFiles.Contains(path); }

DateTime LastWrite(const String& path) {
    // The hour of -1 marks failure, since no real time has it.
    DateTime result{0, 0, 0, -1, 0, 0};
    HANDLE file = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return result;
    FILETIME utc, local;
    SYSTEMTIME system;
    if (GetFileTime(file, nullptr, nullptr, &utc) && FileTimeToLocalFileTime(&utc, &local) &&
        FileTimeToSystemTime(&local, &system)) {
        result = DateTime{system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute, system.wSecond};
    }
    CloseHandle(file);
    return result;
}

// The inverse of LastWrite. Both conversions apply the UTC offset in force now, not the one at the
// given date, so a June time set in January reads back unchanged.
void SetLastWrite(const String& path, const DateTime& time) {
    SYSTEMTIME system = {};
    system.wYear = WORD(time.year);
    system.wMonth = WORD(time.month);
    system.wDay = WORD(time.day);
    system.wHour = WORD(time.hour);
    system.wMinute = WORD(time.minute);
    system.wSecond = WORD(time.second);
    FILETIME local, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&system, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    HANDLE file = CreateFileA(path.CStr(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path.CStr();
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &utc));
    CloseHandle(file);
}

String VersionFixturePath() {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    String path(module);
    // Keeps the backslash: in "C:\t\tests.exe" the last one is at 4, so the text is cut from 5 and
    // "C:\t\" remains.
    path.EraseFrom(path.FindCharReverse('\\') + 1);
    path.Append("files_version_fixture.dll");
    return path;
}

// Skipping directories also drops "." and "..". A missing folder gives an empty list, and the
// order is that of the file system, so callers sort before comparing.
std::vector<std::string> FilesIn(const String& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((std::string(folder.CStr()) + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// A list that cannot be loaded gives the same empty result as one without entries.
std::vector<std::pair<std::string, std::string>> PendingRenames() {
    std::vector<std::pair<std::string, std::string>> pairs;
    PendingRenameList list;
    if (!list.Load()) return pairs;
    for (int32 i = 0; i < list.Count(); ++i) {
        pairs.emplace_back(list.Source(i).CStr(), list.Destination(i).CStr());
    }
    return pairs;
}

}  // namespace files_test
