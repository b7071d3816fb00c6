// The payload container: finding the ".setup" section in the executable,
// checking its header, handing out the settings block, building the
// uninstaller image (the executable without its payload) and making the
// file archive available as one byte range, joined from volume files when
// it is split. Every inconsistency ends in ReportCorruptInstaller with a
// numbered code.
//
// The executable is read through a DataReader (the installer's open file on
// Windows, a file or memory stream natively), and the user questions of the
// volume loading go through ArchiveHost, so the same code runs in the
// installer, in the builder's inspection and in the native tests.
#pragma once

#include "core/DataStream.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/PayloadCursor.h"
#include "format/PayloadFormat.h"

// The corrupt-installer message when the string table has none (row
// CorruptInstaller, with "%d" for the code); the builder's default text as
// well.
extern const char kCorruptInstallerText[];

// Ends the process with the corrupt-installer message: row CorruptInstaller
// of the process-wide string table when it is not empty, else the built-in text,
// with the code filled in; then the fatal-error path.
[[noreturn]] void ReportCorruptInstaller(int code);

// Called with the code before the message is built. A handler that does not
// return (it may throw or jump) replaces the end of the process; the fuzzer
// and the tests use this to stay alive. Null restores the plain behaviour.
typedef void (*CorruptInstallerHandler)(int code);
void SetCorruptInstallerHandler(CorruptInstallerHandler handler);

// The message for a code, as ReportCorruptInstaller shows it.
String CorruptInstallerText(int code);

// Walks the PE headers of the executable and returns the ".setup" section.
// A file without such a section ends through the fatal-error path with the
// text that tells the user there is nothing to install.
PayloadSection LocatePayload(DataReader& file, int64 fileSize);

// Points the cursor at the section in the loaded image (the module's base
// address plus the section's virtual address), over the bytes the loader
// copied from the file.
void PositionCursor(PayloadCursor& cursor, const void* imageBase, const PayloadSection& section);

// The bytes of the section as the loader maps them: the section's raw data
// up to its mapped size, cut at the end of the file. For reading a payload
// from a file instead of the loaded image.
String ReadSectionFromFile(DataReader& file, int64 fileSize, const PayloadSection& section);

// Reads and checks the header at the cursor, which covers the loaded
// section. Afterwards the cursor is limited to sectionDataSize and stands at
// the settings block.
PayloadHeader ReadPayloadHeader(PayloadCursor& cursor);

// Copies the settings block from the cursor, unscrambles and decompresses it.
String LoadSettingsBlock(PayloadCursor& cursor, const PayloadHeader& header);

// The uninstaller the installer writes: the executable without its payload
// section, cut where the installer's own certificate table starts, with the
// certificate directory entry and the PE checksum cleared and the
// settings' uninstaller patch applied. When the settings carry an
// UninstallerCertificate record, its table is appended (SignedUninstaller.h);
// a record not of that form ends with kCorruptSettingsBlock.
String BuildUninstallerImage(DataReader& file, int64 fileSize, const PayloadSection& section,
                             const PayloadHeader& header, const InstallerSettings& settings);

// The path of a volume file (see kVolumeNameFormat): the folder, with a
// backslash added when it does not end in a separator, then the volume's
// file name. An empty folder gives the file name alone.
String VolumePath(const String& folder, const String& baseName, int32 fileNumber);

// What the archive loading asks of its surroundings: the progress display
// and the questions for missing volumes, and access to the volume files.
class ArchiveHost {
public:
    virtual ~ArchiveHost() {}
    // True when no question may be asked; a missing volume then ends the
    // installation like Cancel.
    virtual bool IsAutomatic() = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void SetProgressMessage(StringRow row) = 0;
    virtual void WaitMinimumMessageTime() = 0;
    virtual bool AskOkCancel(const String& text, const String& caption) = 0;
    virtual bool AskYesNo(const String& text, const String& caption) = 0;
    // Opens a volume file for reading from its first byte and gives its
    // size; null when it cannot be opened. The reader stays valid until
    // CloseVolume.
    virtual DataReader* OpenVolume(const String& path, int64& size) = 0;
    virtual void CloseVolume() = 0;
};

// The archive as one range of stored bytes, read in pieces where they lie:
// in the installer file (inside the section or behind it), then in the
// volume files, each opened again through the host when it is read.
class LoadedArchive : public ArchiveInput {
public:
    int64 Size() const override { return size_; }
    int TryReadAt(int64 position, void* buffer, int32 count) override;
    // An archive held whole in memory instead (tests).
    void UseMemory(const String& bytes);

private:
    friend bool LoadArchive(const PayloadCursor&, DataReader&, int64, const PayloadSection&, const PayloadHeader&,
                            const InstallerSettings&, const String&, ArchiveHost&, LoadedArchive&);
    void Clear();
    int ReadFromVolume(int64 position, byte* buffer, int32 count);

    int64 size_ = 0;
    DataReader* file_ = nullptr;
    int64 fileSize_ = 0;
    int64 fileStart_ = 0;  // of the archive's first byte in the installer file
    int64 inFile_ = 0;     // how many of its bytes lie there
    ArchiveHost* host_ = nullptr;
    Array<String> volumePaths_;
    ValueArray<int64> volumeStarts_;  // archive position of each volume's first content byte
    ValueArray<int64> volumeSizes_;   // each volume file's size, its header included
    int32 openVolume_ = -1;
    DataReader* volumeReader_ = nullptr;
    String memory_;
};

// Makes the archive available, finding the volume files named after the
// settings' volume base name in `installerFolder`, and checks its checksum
// (and its digest when the settings carry one), reading every byte once in
// bounded pieces. `payload` covers the section data (as after
// ReadPayloadHeader). The file and the host stay in use by the archive
// while it is read. Returns false when the user (or automatic mode) gave up
// on a missing volume: the installation ends like Cancel.
bool LoadArchive(const PayloadCursor& payload, DataReader& file, int64 fileSize, const PayloadSection& section,
                 const PayloadHeader& header, const InstallerSettings& settings, const String& installerFolder,
                 ArchiveHost& host, LoadedArchive& archive);
