// DiskFile and the whole-file operations (see DiskFile.h). Every stream
// operation is one system call or a few; nothing is buffered here.
#include "system/DiskFile.h"

#include <ctype.h>
#include <string.h>

#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Security.h"
#include "system/WideText.h"

namespace {

// Written as a subtraction because 2147483648 does not fit an int, so its negation would have
// another type. It differs from the -1 that Tell gives.
const int32 kNoPosition = (-2147483647 - 1);
const int kSharingRetries = 5;
const DWORD kSharingRetryDelay = 100;
// The pause comes before each attempt but the first, so a file that stays locked costs at most 99
// pauses of 10 ms, about one second.
const int kAppendAttempts = 100;
const DWORD kAppendRetryDelay = 10;
const int32 kComparePiece = 4096;

// The number of bytes a caller hands over, as the system's 32-bit count.
DWORD ByteCount(int32 count) { return static_cast<DWORD>(count); }

void SleepPause(DWORD milliseconds) { Sleep(milliseconds); }

// Used by the retries of both DiskFile::Open and AppendToFileUsing. It is never null, so neither
// has to test it.
FileRetryPause g_retryPause = SleepPause;

HANDLE SystemOpen(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                  SECURITY_ATTRIBUTES* security) {
    return CreateFileW(WideText(name), access, share, security, disposition, attributes, nullptr);
}

FileOpenFunction g_open = SystemOpen;

}  // namespace

HANDLE OpenFileHandle(const String& path, DWORD access, DWORD share, DWORD disposition, SECURITY_ATTRIBUTES* security,
                      DWORD flags) {
    return SystemOpen(path.CStr(), access, share, disposition, FILE_ATTRIBUTE_NORMAL | flags, security);
}

// Null brings back the real pause.
void SetFileRetryPause(FileRetryPause pause) { g_retryPause = pause ? pause : SleepPause; }

// Null brings back the system call. The change holds for each DiskFile, as Open reaches the system
// only through this pointer.
void SetFileOpenFunction(FileOpenFunction open) { g_open = open ? open : SystemOpen; }

// ---------------------------------------------------------------------------
// Opening and closing

FileErrorCode DiskFile::Open(const char* name, uint32 flags, uint32 attributes, SECURITY_ATTRIBUTES* security) {
    Close();
    if ((!name || !*name) && !(flags & NewTempFile)) {
        lastError_ = FileErrorText(FileErrorCode::InvalidName);
        return FileErrorCode::InvalidName;
    }

    canRead_ = !(flags & NoRead);
    canWrite_ = !(flags & NoWrite);
    DWORD access = 0;
    if (canRead_) access |= GENERIC_READ;
    else if (flags & ShareWrite) flags |= ShareRead;
    if (canWrite_) access |= GENERIC_WRITE;
    else if (flags & ShareRead) flags |= ShareWrite;

    DWORD share = 0;
    if (flags & ShareRead) share |= FILE_SHARE_READ;
    if (flags & ShareWrite) share |= FILE_SHARE_WRITE;

    uint32 creation = flags & CreationMask;
    if (flags & NewTempFile) {
        fileName_ = NewTempFileName(String());
        creation = CreateAlways;
    } else {
        fileName_ = name;
    }
    static const DWORD kDisposition[4] = {OPEN_ALWAYS, OPEN_EXISTING, CREATE_NEW, CREATE_ALWAYS};

    DWORD error = 0;
    for (int retry = 0;; ++retry) {
        HANDLE h = g_open(fileName_.CStr(), access, share, kDisposition[creation], attributes, security);
        if (h != INVALID_HANDLE_VALUE) {
            handle_.Reset(h);
            if (flags & ::AtEnd) SeekToEnd();
            if (flags & ProbeOnly) Close();
            return FileErrorCode::Success;
        }
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || (flags & NoSharingRetry) || retry >= kSharingRetries) break;
        g_retryPause(kSharingRetryDelay);
    }
    bool readOnlyWrite = false;
    if (error == ERROR_ACCESS_DENIED && canWrite_) {
        DWORD fileAttributes = GetAttributes(fileName_);
        readOnlyWrite = fileAttributes != INVALID_FILE_ATTRIBUTES && (fileAttributes & FILE_ATTRIBUTE_READONLY);
    }
    FileErrorCode code = FileErrorFromSystemError(error, readOnlyWrite);
    lastError_ = FileErrorText(code);
    SetLastError(error);
    return code;
}

// Saved positions belong to the file being closed and go with it. The file name and last error
// text stay readable.
void DiskFile::Close() {
    handle_.Reset();
    savedPositions_.Clear();
    canRead_ = false;
    canWrite_ = false;
    wrote_ = false;
}

// ---------------------------------------------------------------------------
// Reading

bool DiskFile::Read(void* buffer, int32 count) {
    // Zero bytes succeed before anything else is tested, even on a closed file or with a null
    // buffer.
    if (count == 0) return true;
    if (count < 0) {
        lastError_.AssignFormat("Illegal block size %d", count);
        return false;
    }
    if (!buffer) {
        lastError_ = "read(NULL)";
        return false;
    }
    // Close clears canRead_, so a closed file is reported here. The handle test below catches a
    // failed Open, which leaves canRead_ set.
    if (!canRead_) {
        lastError_ = "Read access denied";
        return false;
    }
    if (!handle_) {
        lastError_ = "File not open";
        return false;
    }
    DWORD got = 0;
    if (!ReadFile(handle_.Get(), buffer, ByteCount(count), &got, nullptr)) {
        lastError_ = LastSystemErrorText();
        return false;
    }
    // All or nothing for the caller: asking for 10 bytes with 4 left returns false, although the 4
    // bytes are in the buffer and the position has moved to the end.
    if (got < ByteCount(count)) {
        lastError_ = "Read past end of file";
        return false;
    }
    return true;
}

// Returns what one system read gives, which may be less than asked. 0 means either an error or the
// end of the file, and the end leaves lastError_ as it was. Unlike in Read, a count of zero is an
// error.
int32 DiskFile::ReadSome(void* buffer, int32 count) {
    if (count <= 0) {
        lastError_.AssignFormat("Illegal block size %d", count);
        return 0;
    }
    if (!buffer) {
        lastError_ = "NULL block pointer";
        return 0;
    }
    if (!canRead_) {
        lastError_ = "Read access denied";
        return 0;
    }
    if (!handle_) {
        lastError_ = "File not open";
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile(handle_.Get(), buffer, ByteCount(count), &got, nullptr)) {
        lastError_ = LastSystemErrorText();
        return 0;
    }
    return static_cast<int32>(got);
}

// Reads the byte and steps back over it, so the next read gets it again. At the end of the file it
// fails.
bool DiskFile::Peek(byte& out) {
    if (!Read(&out, 1)) return false;
    SeekRelative(-1);
    return true;
}

// 0 stands for a zero byte and for a failed read alike; use Peek where the difference matters.
byte DiskFile::PeekByte() {
    byte b = 0;
    return Peek(b) ? b : 0;
}

// ---------------------------------------------------------------------------
// Positions

bool DiskFile::SeekRelative(int32 delta) {
    // A move to before the start of the file fails, while a move past its end is allowed and does
    // not lengthen the file by itself.
    if (!handle_) return false;
    return SetFilePointer(handle_.Get(), delta, nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER;
}

// A failed system call returns all bits set, which the cast turns into the same -1 that a closed
// file gives.
int32 DiskFile::Tell() {
    if (!handle_) return -1;
    return static_cast<int32>(SetFilePointer(handle_.Get(), 0, nullptr, FILE_CURRENT));
}

bool DiskFile::Seek(int32 position) {
    if (!handle_) return false;
    return SetFilePointer(handle_.Get(), position, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

bool DiskFile::SeekToEnd() {
    if (!handle_) return false;
    return SetFilePointer(handle_.Get(), 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
}

// False for a closed file, whose position is -1.
bool DiskFile::HasMore() {
    int32 position = Tell();
    return position >= 0 && position < Length();
}

// Measures by moving to the end and back, so the position is unchanged afterwards and the push and
// pop stay balanced. It needs an open file but no read access.
int32 DiskFile::Length() {
    if (!handle_) return -1;
    PushPositionAndSeekToEnd();
    int32 length = Tell();
    PopPosition();
    return length;
}

// Asks the system for the full 64-bit size without moving the position; -1 means a closed file or
// a failed query.
int64 DiskFile::Size() {
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle_ || !GetFileInformationByHandle(handle_.Get(), &information)) return -1;
    return static_cast<int64>((static_cast<uint64>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
}

// A closed file counts as being at its end, so a loop that reads until then stops.
bool DiskFile::AtEnd() {
    if (!handle_) return true;
    return Tell() == Length();
}

// Each push needs a pop of its own, or a later PopPosition returns to the wrong place.
int32 DiskFile::PushPosition() {
    int32 position = Tell();
    savedPositions_.Append(position);
    return position;
}

int32 DiskFile::PushPositionAndSeekToEnd() {
    int32 position = PushPosition();
    SeekToEnd();
    return position;
}

// The last position saved is the first restored: after pushes at 10 and then 50, the first pop
// goes to 50 and the second to 10. With nothing saved, the position stays where it is.
int32 DiskFile::PopPosition() {
    if (savedPositions_.IsEmpty()) return kNoPosition;
    int32 position = savedPositions_.TakeAt(savedPositions_.Count() - 1);
    Seek(position);
    return position;
}

// ---------------------------------------------------------------------------
// Reads at a place

bool DiskFile::ReadAt(void* buffer, int32 count, int32 offset) {
    // A zero count succeeds without touching the file; a negative one fails.
    if (count <= 0) return count == 0;
    int32 position = Tell();
    if (!Seek(offset)) return false;
    bool ok = Read(buffer, count);
    // The old position comes back whether or not the read worked.
    Seek(position);
    return ok;
}

// Reads from offset 0 wherever the position is, and ReadAt then restores it. A closed file leaves
// out as it was; each later failure clears it.
bool DiskFile::ReadAll(String& out) {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The 64-bit size: a file of 2 GiB or more has no 32-bit length, and
    // reading it as "empty" would lose it when the text is written back.
    int64 size = Size();
    if (size < 0) {
        out.Clear();
        return false;
    }
    if (size > 0x7FFFFFFF) {
        out.Clear();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    int32 n = static_cast<int32>(size);
    if (n == 0) {
        out.Clear();
        return true;
    }
    if (!out.TrySetLength(n)) {
        out.Clear();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!ReadAt(out.Data(), n, 0)) {
        out.Clear();
        return false;
    }
    return true;
}

bool DiskFile::ReadRange(String& out, int32 offset, int32 count) {
    // The sum is formed in 64 bits, since an offset and a count of 2000000000 each would overflow
    // 32. A closed file has length -1, so even an empty range is refused there.
    if (offset < 0 || count < 0 || static_cast<int64>(offset) + count > Length()) return false;
    if (count == 0) {
        out.Clear();
        return true;
    }
    if (!out.TrySetLength(count)) return false;
    if (!ReadAt(out.Data(), count, offset)) {
        out.Clear();
        return false;
    }
    return true;
}

bool DiskFile::ReadTail(void* buffer, int32 count) {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    int32 length = Length();
    // A file shorter than count gives nothing rather than a part. With 100 bytes and a count of 4,
    // the read starts at offset 96.
    if (length < count) return false;
    return ReadAt(buffer, count, length - count);
}

bool DiskFile::ReadLastByte(byte& out) { return ReadTail(&out, 1); }

// ---------------------------------------------------------------------------
// Writing

bool DiskFile::Write(const void* buffer, int32 count) {
    if (count == 0) return true;
    if (count < 0) {
        lastError_ = "Illegal block size";
        return false;
    }
    if (!canWrite_) {
        lastError_ = "Write access denied";
        return false;
    }
    if (!handle_) return false;
    const char* bytes = static_cast<const char*>(buffer);
    // Set before the first system call, so that a write which fails halfway still makes
    // SetLastWriteTime flush.
    wrote_ = true;
    while (count > 0) {
        // Large buffers go out in pieces of at most WritePieceSize bytes. When a later piece
        // fails, the earlier ones are already in the file; AppendToFileUsing measures the growth
        // for that reason.
        int32 piece = count < WritePieceSize ? count : WritePieceSize;
        DWORD written = 0;
        if (!WriteFile(handle_.Get(), bytes, ByteCount(piece), &written, nullptr)) {
            lastError_ = LastSystemErrorText();
            return false;
        }
        if (written != ByteCount(piece)) {
            lastError_ = "Not all data could be written";
            return false;
        }
        bytes += piece;
        count -= piece;
    }
    return true;
}

bool DiskFile::WriteTextAtEnd(const char* text) {
    if (!handle_) return false;
    int32 n = String::CLength(text);
    // From the end, the position moves on past the new text, so repeated calls append in order.
    // From anywhere else, the old position is restored below.
    if (AtEnd()) return Write(text, n);
    PushPositionAndSeekToEnd();
    bool ok = Write(text, n);
    PopPosition();
    return ok;
}

// Needs read access to see the last byte. When there is none to read, as in an empty file, nothing
// is added and the result is true. "abc" becomes "abc" with CR LF, while "abc" with a lone LF
// stays as it is.
bool DiskFile::EnsureLineBreakAtEnd() {
    if (!handle_) return false;
    byte last = 0;
    if (!ReadLastByte(last) || last == '\r' || last == '\n') return true;
    return WriteTextAtEnd("\r\n");
}

bool DiskFile::ReplaceContents(const String& text) {
    // The order matters: the write leaves the position behind the new text, and Truncate cuts
    // there. Writing 4 bytes over 10 leaves 4. A failed write skips the cut.
    return Seek(0) && Write(text.CStr(), text.Length()) && Truncate();
}

// Ends the file at the current position, so the caller has to seek first. A position past the end
// lengthens the file instead.
bool DiskFile::Truncate() {
    if (!canWrite_ || !handle_) return false;
    return SetEndOfFile(handle_.Get()) != FALSE;
}

bool DiskFile::Flush() { return handle_ && FlushFileBuffers(handle_.Get()); }

bool DiskFile::GetInformation(BY_HANDLE_FILE_INFORMATION& information) {
    return handle_ && GetFileInformationByHandle(handle_.Get(), &information);
}

bool DiskFile::SetLastWriteTime(const FILETIME& utc, WrittenData written) {
    if (!handle_) return false;
    // Writes still cached for this handle could otherwise stamp the file
    // again after the time is set. A handle that wrote nothing has nothing
    // to flush, and a flush costs a synchronous write of the file's data
    // (fsync under Wine): the file step, which sets the time after its last
    // write and then only closes the handle, asks for none (WritesDone).
    if (wrote_ && written == FlushWrites) Flush();
    return SetFileTime(handle_.Get(), nullptr, nullptr, &utc) != FALSE;
}

bool DiskFile::SetLastWriteTimeFromLocal(const FILETIME& local, WrittenData written) {
    FILETIME utc;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    return SetLastWriteTime(utc, written);
}

bool DiskFile::SetLastWriteTimeFromDateTime(const DateTime& time, WrittenData written) {
    SYSTEMTIME system;
    memset(&system, 0, sizeof(system));
    system.wYear = static_cast<WORD>(time.year);
    system.wMonth = static_cast<WORD>(time.month);
    system.wDay = static_cast<WORD>(time.day);
    system.wHour = static_cast<WORD>(time.hour);
    system.wMinute = static_cast<WORD>(time.minute);
    system.wSecond = static_cast<WORD>(time.second);
    FILETIME local;
    if (!SystemTimeToFileTime(&system, &local)) return false;
    return SetLastWriteTimeFromLocal(local, written);
}

// ---------------------------------------------------------------------------
// Error texts and temporary files

String SystemErrorText(uint32 number) {
    if (number == 0) return String();
    if (number == 1124) return String("Unknown");
    return ModuleMessageText(number, nullptr);
}

String ModuleMessageText(uint32 number, HMODULE module) {
    wchar_t* message = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM),
                             module, number, module ? 0 : MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    LocalMemory messageOwner(message);
    String text;
    if (n && message) text = Utf8FromWide(message, static_cast<int32>(n));
    text.TrimRight(" \r\n\t");
    return text;
}

// Call it straight after the failing operation, since another system call may replace the error
// number.
String LastSystemErrorText() { return SystemErrorText(GetLastError()); }

String SystemTempFolder() {
    return WideResult([](wchar_t* buffer, DWORD size, const void*) { return GetTempPathW(size, buffer); });
}

String TempDirectory() {
    String directory = SystemTempFolder();
    if (directory.IsEmpty()) directory = "c:\\temp";
    directory.RemoveTrailingChar('\\');
    return directory;
}

// GetTempFileNameW in one folder, without falling back to another one.
String NewTempFileNameIn(const String& directory) {
    wchar_t buffer[MAX_PATH + 16];
    buffer[0] = 0;
    if (!GetTempFileNameW(WideText(directory), L"QVT", 0, buffer)) return String();
    return Utf8FromWide(buffer);
}

String NewTempFileName(const String& directory) {
    String name = NewTempFileNameIn(directory.IsEmpty() ? TempDirectory() : directory);
    if (name.IsEmpty()) name = NewTempFileNameIn(TempDirectory());
    return name;
}

// ---------------------------------------------------------------------------
// Whole-file operations

bool FileExists(const String& path) {
    DiskFile file;
    FileErrorCode code = file.Open(path.CStr(), 0xB19, FILE_ATTRIBUTE_NORMAL);
    // A file that is locked or denied to us is still there, so both answers count as existing.
    return code == FileErrorCode::Success || code == FileErrorCode::Locked || code == FileErrorCode::AccessDenied;
}

// Only a sharing conflict counts: a missing file, or one to which access is denied, gives false.
bool IsFileLocked(const String& path) {
    DiskFile file;
    return file.Open(path.CStr(), 0xB01, FILE_ATTRIBUTE_NORMAL) == FileErrorCode::Locked;
}

FileErrorCode ReadFileToString(const String& path, String& out) {
    if (path.IsEmpty()) {
        out.Clear();
        return FileErrorCode::InvalidName;
    }
    DiskFile file;
    FileErrorCode code = file.Open(path.CStr(), 0x111, FILE_ATTRIBUTE_NORMAL);
    // A failed open leaves out as it was, whereas the failures after it clear the string.
    if (code != FileErrorCode::Success) return code;
    int64 size = file.Size();
    // A size that cannot be read is a failed read, never an empty file: a
    // caller that writes the text back would otherwise lose the file.
    if (size < 0) {
        out.Clear();
        return FileErrorCode::ReadFailed;
    }
    if (size > 0x7FFFFFFF) {
        out.Clear();
        return FileErrorCode::TooLarge;
    }
    if (size == 0) {
        out.Clear();
        return FileErrorCode::Success;
    }
    if (!out.TrySetLength(static_cast<int32>(size))) {
        out.Clear();
        return FileErrorCode::TooLarge;
    }
    if (!file.Read(out.Data(), out.Length())) {
        out.Clear();
        return FileErrorCode::ReadFailed;
    }
    return FileErrorCode::Success;
}

FileErrorCode WriteFileFromBuffer(const String& path, const void* data, int32 length) {
    if (path.IsEmpty()) return FileErrorCode::InvalidName;
    DiskFile file;
    FileErrorCode code = file.Open(path.CStr(), 3, FILE_ATTRIBUTE_NORMAL);
    if (code != FileErrorCode::Success) return code;
    // String::ToEnd marks zero-terminated data, which is measured here. Null data or a length of
    // zero writes nothing and still succeeds once the file is open.
    if (data && length == String::ToEnd) length = String::CLength(static_cast<const char*>(data));
    if (data && length > 0 && !file.Write(data, length)) return FileErrorCode::WriteFailed;
    return FileErrorCode::Success;
}

FileErrorCode WriteFileFromString(const String& path, const String& text) {
    // The length is passed explicitly, so zero bytes inside the text are written too.
    return WriteFileFromBuffer(path, text.CStr(), text.Length());
}

bool WriteTempFile(const void* data, int32 length, String* name) {
    DiskFile file;
    if (file.Open(nullptr, NewTempFile, FILE_ATTRIBUTE_NORMAL) != FileErrorCode::Success) return false;
    // Stored before the write, so the caller can find and delete the file even when writing fails.
    if (name) *name = file.FileName();
    if (!data || length <= 0) return true;
    return file.Write(data, length);
}

bool IsTempFileBesideName(const char* name) {
    // Leaves out the terminating zero that sizeof counts.
    const size_t prefix = sizeof(kTempBesidePrefix) - 1;
    if (!name || _strnicmp(name, kTempBesidePrefix, prefix) != 0) return false;
    const char* hex = name + prefix;
    for (int i = 0; i < 16; ++i) {
        // The terminating zero is no hex digit, so a short name ends the loop before anything
        // behind it is read. The cast matters because isxdigit is undefined for negative char
        // values.
        if (!isxdigit(static_cast<unsigned char>(hex[i]))) return false;
    }
    // Compares the whole rest of the name, so anything after ".tmp" rules it out.
    return _stricmp(hex + 16, ".tmp") == 0;
}

namespace {

// Hands each piece to an open file.
class FileSink : public ByteSink {
public:
    explicit FileSink(DiskFile& file) : file_(file) {}
    bool Take(const void* bytes, int32 count) override { return file_.Write(bytes, count); }

private:
    DiskFile& file_;
};

// Compares each piece with the next bytes of an open file.
class CompareSink : public ByteSink {
public:
    explicit CompareSink(DiskFile& file) : file_(file) {}
    // Goes on from the file's current position, so the file must start at its beginning and the
    // pieces must arrive in order. A piece of 10000 bytes is compared as 4096, 4096 and 1808. A
    // file that ends early counts as different.
    bool Take(const void* bytes, int32 count) override {
        const char* expected = static_cast<const char*>(bytes);
        char piece[kComparePiece];
        for (int32 done = 0; done < count;) {
            int32 n = count - done < kComparePiece ? count - done : kComparePiece;
            if (!file_.Read(piece, n) || memcmp(piece, expected + done, static_cast<size_t>(n)) != 0) return false;
            done += n;
        }
        return true;
    }

private:
    DiskFile& file_;
};

}  // namespace

bool WriteTempFileBeside(const String& target, const void* data, int32 length, String* name) {
    // Null data is taken as empty content whatever the length says, so the file is still created.
    MemoryBytes bytes(data, data ? length : 0);
    return WriteTempFileBeside(target, bytes, name);
}

namespace {

// "~lanthorn-" and 16 random hex digits beside the target, then `suffix`.
String RandomNameBeside(const String& target, const char* suffix) {
    unsigned char random[8];
    String directory = ParentDirectoryOf(target);
    if (directory.IsBlank() || !SystemRandomBytes(random, sizeof(random))) return String();
    String name = JoinPath(directory, kTempBesidePrefix);
    for (unsigned char value : random) name.AppendFormat("%02x", value);
    name.Append(suffix);
    return name;
}

}  // namespace

String BackupNameBeside(const String& target) { return RandomNameBeside(target, ".bak"); }

bool WriteTempFileBeside(const String& target, ByteSource& content, String* name, SECURITY_ATTRIBUTES* security,
                         const DateTime* lastWrite) {
    if (ParentDirectoryOf(target).IsBlank()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A name of its own kind ("~lanthorn-", 16 random hex digits, ".tmp"),
    // made only if new: one that a killed run left behind is known for what
    // it is and removed by the next run (RemoveStaleTempFiles). Made with
    // the given security, or default security (the rights the folder passes
    // on); a move within the volume keeps them.
    DiskFile file;
    String temp;
    for (int attempt = 0;; ++attempt) {
        temp = RandomNameBeside(target, ".tmp");
        if (temp.IsEmpty()) return false;
        FileErrorCode code = file.Open(temp.CStr(), CreateNew, FILE_ATTRIBUTE_NORMAL, security);
        if (code == FileErrorCode::Success) break;
        // Taken already (a name drawn twice): draw again.
        DWORD error = GetLastError();
        if (attempt >= 3 || GetAttributes(temp) == INVALID_FILE_ATTRIBUTES) {
            SetLastError(error);
            return false;
        }
    }
    if (name) *name = temp;
    if (content.Size() > 0) {
        FileSink sink(file);
        if (!content.Deliver(sink)) return false;
    }
    if (lastWrite) file.SetLastWriteTimeFromDateTime(*lastWrite, DiskFile::WritesDone);
    return true;
}

int32 RemoveStaleTempFiles(const String& directory) {
    if (directory.IsBlank()) return 0;
    WIN32_FIND_DATAW found;
    String pattern = JoinPath(directory, kTempBesidePrefix);
    pattern.Append("*.tmp");
    HANDLE search = FindFirstFileW(WideText(pattern), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int32 removed = 0;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        String name = Utf8FromWide(found.cFileName);
        if (!IsTempFileBesideName(name.CStr())) continue;
        // A file that a running writer holds open stays, and so does one
        // that waits to replace its target at the next restart.
        const String path = JoinPath(directory, name);
        if (!IsPendingRestartSource(path) && DeleteFileW(WideText(path))) ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}


bool FileContentEquals(const String& path, const void* data, int32 length) {
    MemoryBytes bytes(data, length);
    return FileContentEquals(path, bytes);
}

bool FileContentEquals(const String& path, ByteSource& content) {
    DiskFile file;
    if (file.Open(path.CStr(), 0x111, FILE_ATTRIBUTE_NORMAL) != FileErrorCode::Success) return false;
    // CompareSink sees only the bytes it is handed, so without this test a file "abcd" would pass
    // as equal to "abc". It also saves reading a file whose size differs.
    if (file.Length() != content.Size()) return false;
    CompareSink sink(file);
    return content.Deliver(sink);
}

bool AppendToFileUsing(DiskFile& file, const String& path, const char* text, SECURITY_ATTRIBUTES* security) {
    if (path.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    size_t textLength = text ? strlen(text) : 0;
    if (textLength > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    int32 total = static_cast<int32>(textLength);
    int32 done = 0;  // bytes of the text already in the file
    for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
        if (attempt > 0) g_retryPause(kAppendRetryDelay);
        FileErrorCode code = file.Open(path.CStr(), AtEnd | NoSharingRetry, FILE_ATTRIBUTE_NORMAL, security);
        if (code == FileErrorCode::Locked) {
            file.Close();
            continue;
        }
        if (code != FileErrorCode::Success) return false;
        if (!text) {
            file.Close();
            return true;
        }
        int32 start = file.Length();
        if (start < 0 || !file.SeekToEnd()) {
            file.Close();
            continue;
        }
        if (file.Write(text + done, total - done)) {
            file.Close();
            return true;
        }
        // The file is ours alone while it is open: its growth is the part of
        // the text that did get written, and the next attempt goes on from
        // there. When the growth cannot be told, a retry might write bytes a
        // second time, so the append gives up instead.
        DWORD error = GetLastError();
        int32 end = file.Length();
        file.Close();
        if (end < start || end - start > total - done) {
            SetLastError(error);
            return false;
        }
        done += end - start;
        if (done == total) return true;
        SetLastError(error);
    }
    return false;
}

bool AppendToFile(const String& path, const char* text, SECURITY_ATTRIBUTES* security) {
    DiskFile file;
    return AppendToFileUsing(file, path, text, security);
}

// Takes the time as local time. Nothing is written through this new handle, so SetLastWriteTime
// skips the flush.
bool SetFileLastWriteTime(const String& path, const DateTime& time) {
    DiskFile file;
    if (file.Open(path.CStr(), 0x301, FILE_ATTRIBUTE_NORMAL) != FileErrorCode::Success) return false;
    return file.SetLastWriteTimeFromDateTime(time);
}
