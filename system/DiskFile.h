// DiskFile: the library's one way of reading and writing files, a
// DataStream over a file opened through the wide file API (names in UTF-8)
// under a numeric mode word; plus the text of Windows error numbers, the
// temporary folder and "QVT" temporary files, and the whole-file operations
// built on DiskFile (existence and lock probes, read into a String, write,
// append with retries, compare, set the last-write time). Positions and
// lengths through the stream operations are signed 32-bit; only Size
// reports 64 bits.
#pragma once

#include "core/Array.h"
#include "core/ByteSource.h"
#include "core/DataStream.h"
#include "core/String.h"
#include "core/TextFormat.h"
#include "system/FileErrorCode.h"
#include "system/ScopedHandle.h"
#include "system/Windows.h"

// The mode word of DiskFile::Open.
enum DiskFileOpenFlags : uint32 {
    // Creation, bits 0-1.
    OpenOrCreate = 0,  // open, create when missing
    OpenExisting = 1,
    CreateNew = 2,     // fail when it exists
    CreateAlways = 3,  // create or truncate
    CreationMask = 3,
    NoRead = 0x8,
    NoWrite = 0x10,
    ShareRead = 0x100,
    ShareWrite = 0x200,
    AtEnd = 0x400,           // position at the end after opening
    ProbeOnly = 0x800,       // close again right after a successful open
    NoSharingRetry = 0x1000,  // no retries while another process holds the file
    NewTempFile = 0x20000000,  // ignore the name: a new temporary file
};

class DiskFile : public DataStream {
public:
    // Pieces of one write call.
    static const int32 WritePieceSize = 0x100000;

    DiskFile() {}
    ~DiskFile() override { Close(); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // security: the rights a file made by this call is created with (null:
    // those its folder passes on); an existing file keeps its own.
    FileErrorCode Open(const char* name, uint32 flags, uint32 attributes = FILE_ATTRIBUTE_NORMAL,
                       SECURITY_ATTRIBUTES* security = nullptr);
    void Close();
    bool IsOpen() const { return static_cast<bool>(handle_); }
    HANDLE Handle() const { return handle_.Get(); }
    const String& FileName() const { return fileName_; }
    const String& LastError() const { return lastError_; }
    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }

    // DataStream
    bool Read(void* buffer, int32 count) override;
    int32 ReadSome(void* buffer, int32 count) override;
    bool Peek(byte& out) override;
    byte PeekByte() override;
    bool SeekRelative(int32 delta) override;
    int32 Tell() override;
    bool Seek(int32 position) override;
    bool HasMore() override;
    bool Write(const void* buffer, int32 count) override;

    int32 Length();
    int64 Size();
    bool AtEnd();
    bool SeekToEnd();
    int32 PushPosition();
    int32 PushPositionAndSeekToEnd();
    // The smallest 32-bit integer when nothing was pushed.
    int32 PopPosition();

    bool ReadAt(void* buffer, int32 count, int32 offset);
    // The whole file; false (with `out` empty) when it cannot be read whole.
    bool ReadAll(String& out);
    bool ReadRange(String& out, int32 offset, int32 count);
    bool ReadTail(void* buffer, int32 count);
    bool ReadLastByte(byte& out);

    bool WriteTextAtEnd(const char* text);
    bool EnsureLineBreakAtEnd();
    bool ReplaceContents(const String& text);
    bool Truncate();
    bool Flush();
    bool GetInformation(BY_HANDLE_FILE_INFORMATION& information);
    // A handle that wrote is flushed first (FlushWrites), unless the caller
    // has made its last write through it and only closes it afterwards
    // (WritesDone): the file system keeps a time set through a handle for
    // the rest of that handle's life.
    enum WrittenData { FlushWrites, WritesDone };
    bool SetLastWriteTime(const FILETIME& utc, WrittenData written = FlushWrites);
    bool SetLastWriteTimeFromLocal(const FILETIME& local, WrittenData written = FlushWrites);
    bool SetLastWriteTimeFromDateTime(const DateTime& time, WrittenData written = FlushWrites);

private:
    KernelHandle handle_;
    String fileName_;
    ValueArray<int32> savedPositions_;
    String lastError_;
    bool canRead_ = false;
    bool canWrite_ = false;
    bool wrote_ = false;  // bytes went out through this handle since it opened
};

// The system's message for a Windows error number (empty for 0 or when the
// system has none); the last error of the calling thread.
String SystemErrorText(uint32 number);
String LastSystemErrorText();
// The message `number` of a module's message table (null: the system's).
String ModuleMessageText(uint32 number, HMODULE module);

// CreateFileW of a UTF-8 path with these rights, sharing and disposition
// (a plain file's attributes and `flags`, such as FILE_FLAG_DELETE_ON_CLOSE);
// INVALID_HANDLE_VALUE on failure.
HANDLE OpenFileHandle(const String& path, DWORD access, DWORD share, DWORD disposition,
                      SECURITY_ATTRIBUTES* security = nullptr, DWORD flags = 0);

String TempDirectory();
// The folder GetTempPathW names (with its backslash), empty when none: no
// fallback of ours.
String SystemTempFolder();
// A new empty "QVT" file in `directory` (the temporary folder when empty,
// and when no file could be made there); empty when none could be made.
String NewTempFileName(const String& directory);
// The same in `directory` alone, never another folder.
String NewTempFileNameIn(const String& directory);

bool FileExists(const String& path);
bool IsFileLocked(const String& path);
FileErrorCode ReadFileToString(const String& path, String& out);
// A length of String::ToEnd stands for the zero-terminated length of data.
FileErrorCode WriteFileFromBuffer(const String& path, const void* data, int32 length);
FileErrorCode WriteFileFromString(const String& path, const String& text);
// Writes data to a new temporary file in the temporary folder.
bool WriteTempFile(const void* data, int32 length, String* name);
// Writes data to a new temporary file in the folder of `target`, the place
// from which a replacement at the next restart can be moved onto the target
// (a restart-time move cannot cross volumes). The file is created with the
// folder's inherited rights, or with `security` when that is given. False
// when no file can be made there. With `lastWrite`, the file's last-write
// time is set through the handle that wrote it, before it is closed (a time
// the system refuses leaves the time of writing).
bool WriteTempFileBeside(const String& target, const void* data, int32 length, String* name);
bool WriteTempFileBeside(const String& target, ByteSource& content, String* name,
                         SECURITY_ATTRIBUTES* security = nullptr, const DateTime* lastWrite = nullptr);
// The names WriteTempFileBeside gives: this prefix, 16 hex digits, ".tmp".
const char kTempBesidePrefix[] = "~lanthorn-";
bool IsTempFileBesideName(const char* name);
// A new name beside `target` for keeping the file that is there until the
// installation is committed: the prefix, 16 random hex digits, ".bak". It is
// not of the form above, so no sweep of stray files ever takes a backup.
// Empty when no random digits could be drawn.
String BackupNameBeside(const String& target);
// Deletes the files of that name form in directory (not below it) that no
// one holds open and that do not wait to replace a file at the next restart
// (IsPendingRestartSource): what a killed run left beside its targets.
// Returns how many went.
int32 RemoveStaleTempFiles(const String& directory);
bool FileContentEquals(const String& path, const void* data, int32 length);
bool FileContentEquals(const String& path, ByteSource& content);
// Appends text, retrying while another program holds the file. A retry
// after a failed write continues behind the bytes that already reached the
// file, so no part of the text is ever written twice. A file made by the
// call gets `security` (DiskFile::Open).
bool AppendToFile(const String& path, const char* text, SECURITY_ATTRIBUTES* security = nullptr);
// The same through a given DiskFile object (its Write does the writing).
bool AppendToFileUsing(DiskFile& file, const String& path, const char* text, SECURITY_ATTRIBUTES* security = nullptr);

// The pause between two attempts on a file another process holds: the
// sharing retries of DiskFile::Open and the attempts of AppendToFile. It is
// Sleep unless replaced; the tests put a function of their own here, so
// that they can act at the moment of a retry without racing the clock.
// Null puts Sleep back.
typedef void (*FileRetryPause)(DWORD milliseconds);
void SetFileRetryPause(FileRetryPause pause);

// The system call behind DiskFile::Open, CreateFileW of the name (UTF-8)
// unless replaced. The tests put a function of their own here to make an
// open fail as a system would that enforces what the test machine does not
// (a write open of a read-only file refused even to the superuser), and to
// see the rights a file is created with (Wine keeps no file rights). Null
// puts CreateFileW back.
typedef HANDLE (*FileOpenFunction)(const char* name, DWORD access, DWORD share, DWORD disposition,
                                   DWORD attributes, SECURITY_ATTRIBUTES* security);
void SetFileOpenFunction(FileOpenFunction open);

bool SetFileLastWriteTime(const String& path, const DateTime& time);
