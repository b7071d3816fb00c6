// DiskFile and the whole-file operations against real files in a scratch
// folder: the open modes and their error codes, the stream operations and
// their failure texts, locked and read-only files, files above 2 GiB,
// temporary files and appending with retries.
#include <gtest/gtest.h>

#include <string>

#include "ScratchFolder.h"
#include "system/DirectoryListing.h"
#include "system/DiskFile.h"

namespace {

// Takes the place of the pause between retries while it lives: counts the
// pauses and makes the holder let go at the pause given (0: never), so that
// the file comes free at a known retry instead of after a guessed time.
class ScriptedRetryPause {
public:
    // The pause hook is a plain function without a context argument, so the state it needs is
    // static. Construction resets the count and installs the hook. Two objects alive at once would
    // overwrite each other's holder, and the tests therefore give each one a block of its own.
    ScriptedRetryPause(FileHolder& holder, int releaseAt) {
        holder_ = &holder;
        releaseAt_ = releaseAt;
        pauses_ = 0;
        SetFileRetryPause(Pause);
    }
    // Passing null ends the replacement. The holder is declared before this object in each test,
    // so it still exists whenever Pause can be called.
    ~ScriptedRetryPause() { SetFileRetryPause(nullptr); }
    ScriptedRetryPause(const ScriptedRetryPause&) = delete;
    ScriptedRetryPause& operator=(const ScriptedRetryPause&) = delete;
    int Pauses() const { return pauses_; }

private:
    // The requested delay is ignored, so a test with retries does not sleep here. The count is
    // raised before it is compared: the first pause is number 1, and a releaseAt of 0 therefore
    // never matches.
    static void Pause(DWORD) {
        if (++pauses_ == releaseAt_) holder_->Release();
    }
    // Borrowed from the test, which owns the holder; Pause reaches it only through this pointer.
    static FileHolder* holder_;
    static int releaseAt_;
    static int pauses_;
};
FileHolder* ScriptedRetryPause::holder_ = nullptr;
int ScriptedRetryPause::releaseAt_ = 0;
int ScriptedRetryPause::pauses_ = 0;

// Each row pairs a name and open flags with the one code expected. Between them the rows separate
// a missing file from a missing folder, and a name that is taken from one that cannot be opened as
// a file.
TEST(DiskFileTest, OpenReportsEachFailureByItsCode) {
    ScratchFolder scratch;
    String existing = scratch.MakeFile("existing.txt", "abc");

    struct Case {
        String name;
        uint32 flags;
        FileErrorCode code;
    } cases[] = {
        {"", OpenExisting, FileErrorCode::InvalidName},
        {scratch / "missing.txt", OpenExisting, FileErrorCode::NotFound},
        {scratch / "nodir\\x.txt", OpenOrCreate, FileErrorCode::DirectoryNotFound},
        {existing, CreateNew, FileErrorCode::AlreadyExists},
        {scratch.Path(), OpenExisting, FileErrorCode::AccessDenied},  // a directory
        {existing, 0x301, FileErrorCode::Success},
    };
    // A fresh DiskFile for each row, so that the error text and name checked below come from this
    // open and not from an earlier one.
    for (const Case& c : cases) {
        DiskFile file;
        EXPECT_EQ(c.code, file.Open(c.name.CStr(), c.flags)) << c.name.CStr() << " flags " << c.flags;
        // Checked in both directions: a success must leave the file open, and a failure must leave
        // it closed.
        EXPECT_EQ(c.code == FileErrorCode::Success, file.IsOpen());
        if (c.code != FileErrorCode::Success) {
            EXPECT_STREQ(FileErrorText(c.code), file.LastError().CStr());
            // After a failed open the object still gives the name that was tried, so a caller can
            // put it into a message.
            EXPECT_STREQ(c.name.CStr(), file.FileName().CStr());
        }
    }
    // The empty name never reaches the file system: a null name as well.
    DiskFile file;
    // The mode used here may create a file, so the null name has to be turned away before any
    // creation is tried.
    EXPECT_EQ(FileErrorCode::InvalidName, file.Open(nullptr, OpenOrCreate));
}

// A read-only file must open for reading, while each writing mode must fail with the specific
// ReadOnly code and leave the contents alone.
TEST(DiskFileTest, ReadOnlyFileOpensForReadingOnly) {
    ScratchFolder scratch;
    String readOnly = scratch.MakeFile("readonly.txt", "ro");
    ASSERT_TRUE(SetFileAttributesA(readOnly.CStr(), FILE_ATTRIBUTE_READONLY));
    DiskFile reader;
    EXPECT_EQ(FileErrorCode::Success, reader.Open(readOnly.CStr(), 0x111));
    reader.Close();

    // On this machine itself: only where the system refuses the write open.
    HANDLE h = CreateFileA(readOnly.CStr(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Getting a handle means the write open went through, and then the expectations below cannot
    // hold on this system. The handle is closed first, because GTEST_SKIP returns from the test.
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        GTEST_SKIP() << "this system lets a write open of a read-only file through (Wine run by the Unix "
                        "superuser, whom file modes do not stop)";
    }
    const uint32 writeModes[] = {OpenOrCreate, CreateAlways, 0x301};
    for (uint32 mode : writeModes) {
        DiskFile writer;
        // The system reports only an access error here. The more specific code has to come from
        // DiskFile, and the text has to follow the code.
        EXPECT_EQ(FileErrorCode::ReadOnly, writer.Open(readOnly.CStr(), mode)) << mode;
        EXPECT_STREQ("The file's Read-Only attribute is set.", writer.LastError().CStr());
    }
    // CreateAlways was among the refused modes, and it empties a file when it succeeds. Unchanged
    // bytes show that none of the attempts got that far.
    EXPECT_EQ("ro", ReadBytes(readOnly));
}

// A system that refuses every write open, as Windows refuses one of a
// read-only file (the test machine's superuser is let through).
HANDLE RefuseWrites(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                    SECURITY_ATTRIBUTES* security) {
    // Only the requested access decides, so opens for reading still reach the real system. The
    // error is set just before returning, as CreateFileA itself would leave it for the caller to
    // examine.
    if (access & GENERIC_WRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The hook's parameters are in a different order from those of CreateFileA: disposition and
    // attributes come before the security pointer. They are rearranged here, and a direct
    // pass-through would mix them up.
    return CreateFileA(name, access, share, security, disposition, attributes, nullptr);
}

// Replacing the open function makes the refusal happen on every system, including those where the
// test above has to skip. With the same system error for both files, only the attribute can tell
// ReadOnly from AccessDenied.
TEST(DiskFileTest, RefusedWriteOpenIsNamedByTheReadOnlyAttribute) {
    ScratchFolder scratch;
    String readOnly = scratch.MakeFile("readonly.txt", "ro");
    ASSERT_TRUE(SetFileAttributesA(readOnly.CStr(), FILE_ATTRIBUTE_READONLY));
    String plain = scratch.MakeFile("plain.txt", "rw");
    // The replacement applies to the whole process until it is taken out again. The checks up to
    // that point are EXPECTs, which do not leave the test early, so the hook cannot stay behind
    // for later tests.
    SetFileOpenFunction(RefuseWrites);
    struct Case {
        String name;
        uint32 flags;
        FileErrorCode code;
    } cases[] = {
        {readOnly, OpenOrCreate, FileErrorCode::ReadOnly},
        {readOnly, CreateAlways, FileErrorCode::ReadOnly},
        {readOnly, 0x301, FileErrorCode::ReadOnly},
        // Refused without the attribute: plain access denied.
        {plain, OpenOrCreate, FileErrorCode::AccessDenied},
        // A read open is not refused at all.
        {readOnly, 0x111, FileErrorCode::Success},
    };
    for (const Case& c : cases) {
        DiskFile file;
        EXPECT_EQ(c.code, file.Open(c.name.CStr(), c.flags)) << c.name.CStr() << " flags " << c.flags;
        if (c.code != FileErrorCode::Success) {
            EXPECT_STREQ(FileErrorText(c.code), file.LastError().CStr());
            // Telling the two codes apart needs a look at the file's attributes. That extra work
            // must not replace the error of the open itself, which callers may still read.
            EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << "the system's error stays";
        }
    }
    SetFileOpenFunction(nullptr);
    EXPECT_EQ("ro", ReadBytes(readOnly));
    // Windows does not delete a file that carries the read-only attribute, so it is taken off
    // before the scratch folder goes out of scope.
    SetFileAttributesA(readOnly.CStr(), FILE_ATTRIBUTE_NORMAL);
}

// Two handles on one file show how the access and share bits combine: what the reader shares
// decides whether the writer can open, and an open that shares nothing fails against both.
TEST(DiskFileTest, AccessAndShareBits) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("f.txt", "0123456789");
    DiskFile reader;
    ASSERT_EQ(FileErrorCode::Success, reader.Open(path.CStr(), OpenExisting | NoWrite | ShareRead));
    EXPECT_TRUE(reader.CanRead());
    EXPECT_FALSE(reader.CanWrite());
    // A reader that shares reading shares writing as well.
    DiskFile writer;
    // The reader is still open at this point. NoSharingRetry makes a wrong share mode show up at
    // once as a failure, not after a series of pauses.
    EXPECT_EQ(FileErrorCode::Success, writer.Open(path.CStr(), OpenExisting | ShareRead | ShareWrite | NoSharingRetry));
    // The file was opened with NoWrite, so both writing and truncating must be refused, the first
    // with a text of its own.
    EXPECT_FALSE(reader.Write("x", 1));
    EXPECT_STREQ("Write access denied", reader.LastError().CStr());
    EXPECT_FALSE(reader.Truncate());

    DiskFile exclusive;
    EXPECT_EQ(FileErrorCode::Locked, exclusive.Open(path.CStr(), OpenExisting | NoSharingRetry));

    // AtEnd places the position at the end; ProbeOnly leaves the file closed.
    writer.Close();
    // Both handles must be closed before the next open. It names no share bits, and would run into
    // the same sharing conflict as the exclusive open above.
    reader.Close();
    DiskFile atEnd;
    ASSERT_EQ(FileErrorCode::Success, atEnd.Open(path.CStr(), OpenExisting | AtEnd));
    // The ten digits written at the start put the end at position 10.
    EXPECT_EQ(10, atEnd.Tell());
    atEnd.Close();
    DiskFile probe;
    EXPECT_EQ(FileErrorCode::Success, probe.Open(path.CStr(), 0xB19));
    EXPECT_FALSE(probe.IsOpen());
}

// The scripted pause turns waiting into counting: the test knows at which retry the file comes
// free, and can require the exact number of pauses.
TEST(DiskFileTest, SharingViolationIsRetriedUntilTheHolderLetsGo) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("held.txt", "x");
    FileHolder holder(path);
    ASSERT_TRUE(holder.IsHeld());
    {
        ScriptedRetryPause never(holder, 0);
        DiskFile once;
        // With NoSharingRetry the first sharing violation is final, so the pause function must not
        // be called even once.
        EXPECT_EQ(FileErrorCode::Locked, once.Open(path.CStr(), 0x301 | NoSharingRetry));
        EXPECT_EQ(0, never.Pauses());
    }
    EXPECT_FALSE(IsFileLocked(scratch / "missing"));
    EXPECT_TRUE(IsFileLocked(path));
    // Existence and access are separate questions: a file that someone else holds cannot be
    // opened, but it still exists.
    EXPECT_TRUE(FileExists(path));

    // Released at the third retry: the open gets the file then and stops
    // retrying.
    {
        ScriptedRetryPause third(holder, 3);
        DiskFile patient;
        EXPECT_EQ(FileErrorCode::Success, patient.Open(path.CStr(), 0x301));
        // Pauses one and two leave the file held, and the third releases it. The next attempt
        // succeeds, so a fourth pause would mean that the loop went on after its success.
        EXPECT_EQ(3, third.Pauses());
    }
}

// One file of ten digits goes through the whole set of operations in order. Each digit equals its
// own offset, so a wrong position shows directly in the byte that is read. Later steps depend on
// the position and contents left by earlier ones.
TEST(DiskFileTest, StreamOperations) {
    ScratchFolder scratch;
    String path = scratch / "stream.bin";
    DiskFile file;
    ASSERT_EQ(FileErrorCode::Success, file.Open(path.CStr(), CreateAlways));
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(10, file.Tell());
    EXPECT_EQ(10, file.Length());
    EXPECT_EQ(10, file.Size());
    EXPECT_TRUE(file.AtEnd());
    EXPECT_FALSE(file.HasMore());

    ASSERT_TRUE(file.Seek(6));
    char buffer[16] = {};
    // Read is all or nothing in its result but not in its effect: ten bytes are asked for and four
    // are left, so it reports failure although the position has moved to 10. ReadSome reports the
    // same shortage as a count of 4.
    EXPECT_FALSE(file.Read(buffer, 10));
    EXPECT_STREQ("Read past end of file", file.LastError().CStr());
    EXPECT_EQ(10, file.Tell());  // the four bytes were consumed
    ASSERT_TRUE(file.Seek(6));
    EXPECT_EQ(4, file.ReadSome(buffer, 10));
    EXPECT_EQ(0, file.ReadSome(buffer, 10));  // at the end

    ASSERT_TRUE(file.Seek(2));
    byte peeked = 0;
    EXPECT_TRUE(file.Peek(peeked));
    EXPECT_EQ('2', peeked);
    EXPECT_EQ('2', file.PeekByte());
    EXPECT_EQ(2, file.Tell());
    EXPECT_TRUE(file.SeekRelative(3));
    EXPECT_EQ(5, file.Tell());
    EXPECT_TRUE(file.HasMore());

    // Saved positions come back last in, first out.
    EXPECT_EQ(5, file.PushPosition());
    file.Seek(1);
    EXPECT_EQ(1, file.PushPositionAndSeekToEnd());
    EXPECT_EQ(10, file.Tell());
    EXPECT_EQ(1, file.PopPosition());
    EXPECT_EQ(1, file.Tell());
    EXPECT_EQ(5, file.PopPosition());
    EXPECT_EQ(static_cast<int32>(0x80000000), file.PopPosition());
    EXPECT_EQ(5, file.Tell());

    // Reads at a place leave the position alone.
    EXPECT_TRUE(file.ReadAt(buffer, 3, 7));
    EXPECT_EQ(0, memcmp(buffer, "789", 3));
    EXPECT_EQ(5, file.Tell());
    EXPECT_FALSE(file.ReadAt(buffer, 3, 8));
    EXPECT_TRUE(file.ReadAt(buffer, 0, 99));
    String range;
    EXPECT_TRUE(file.ReadRange(range, 2, 3));
    EXPECT_STREQ("234", range.CStr());
    EXPECT_FALSE(file.ReadRange(range, 8, 3));
    EXPECT_FALSE(file.ReadRange(range, -1, 3));
    EXPECT_TRUE(file.ReadTail(buffer, 2));
    EXPECT_EQ(0, memcmp(buffer, "89", 2));
    EXPECT_FALSE(file.ReadTail(buffer, 11));
    // The error is cleared first, so that the code found afterwards must have been set by this
    // call. A tail of no bytes counts as a bad argument, unlike a ReadAt of no bytes.
    SetLastError(0);
    EXPECT_FALSE(file.ReadTail(buffer, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    byte last = 0;
    EXPECT_TRUE(file.ReadLastByte(last));
    EXPECT_EQ('9', last);

    // Text at the end, wherever the position is.
    file.Seek(3);
    EXPECT_TRUE(file.WriteTextAtEnd("ab"));
    EXPECT_EQ(3, file.Tell());
    EXPECT_TRUE(file.EnsureLineBreakAtEnd());
    EXPECT_TRUE(file.EnsureLineBreakAtEnd());  // already ends with one
    String all;
    EXPECT_TRUE(file.ReadAll(all));
    // Ten digits, two letters and a single line break make 14 bytes. The second
    // EnsureLineBreakAtEnd therefore added nothing.
    EXPECT_STREQ("0123456789ab\r\n", all.CStr());

    EXPECT_TRUE(file.ReplaceContents("xyz"));
    // The new text is shorter than the 14 bytes before it, so the length must drop to 3; otherwise
    // the rest of the old text would follow the new one.
    EXPECT_EQ(3, file.Length());
    file.Seek(1);
    // Truncate cuts at the current position, here 1, which leaves only the "x" that is read back
    // after closing.
    EXPECT_TRUE(file.Truncate());
    EXPECT_TRUE(file.Flush());
    BY_HANDLE_FILE_INFORMATION information;
    EXPECT_TRUE(file.GetInformation(information));
    EXPECT_EQ(1u, information.nFileSizeLow);
    file.Close();
    // A closed file answers -1 for its position and sizes, which cannot be mistaken for an empty
    // file's 0. AtEnd is true, so a loop that reads until the end stops.
    EXPECT_EQ(-1, file.Tell());
    EXPECT_EQ(-1, file.Length());
    EXPECT_EQ(-1, file.Size());
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ("x", ReadBytes(path));

    // An empty file gets no line break.
    DiskFile empty;
    ASSERT_EQ(FileErrorCode::Success, empty.Open((scratch / "empty.txt").CStr(), CreateAlways));
    EXPECT_TRUE(empty.EnsureLineBreakAtEnd());
    EXPECT_EQ(0, empty.Length());
    // The string still holds the text of the first file, so this also shows that reading an empty
    // file clears the output and counts as a success.
    EXPECT_TRUE(empty.ReadAll(all));
    EXPECT_TRUE(all.IsEmpty());
}

// The failure text depends on how the object came to have no open file: never opened and closed
// again both give "Read access denied", while a failed open gives "File not open". The rest covers
// bad sizes and null buffers on an open file.
TEST(DiskFileTest, StreamFailureTexts) {
    char buffer[4];
    DiskFile never;
    // A read of no bytes succeeds before the state of the file matters; asking for one byte is
    // what brings out the refusal.
    EXPECT_TRUE(never.Read(buffer, 0));
    EXPECT_FALSE(never.Read(buffer, 1));
    EXPECT_STREQ("Read access denied", never.LastError().CStr());
    EXPECT_FALSE(never.Seek(0));
    SetLastError(0);
    String out("old");
    EXPECT_FALSE(never.ReadAll(out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(never.ReadTail(buffer, 1));
    EXPECT_FALSE(never.WriteTextAtEnd("x"));
    EXPECT_FALSE(never.EnsureLineBreakAtEnd());

    ScratchFolder scratch;
    DiskFile failed;
    EXPECT_EQ(FileErrorCode::NotFound, failed.Open((scratch / "missing").CStr(), OpenExisting));
    EXPECT_FALSE(failed.Read(buffer, 1));
    EXPECT_STREQ("File not open", failed.LastError().CStr());
    EXPECT_FALSE(failed.Write("x", 1));

    DiskFile file;
    ASSERT_EQ(FileErrorCode::Success, file.Open((scratch / "f").CStr(), CreateAlways));
    EXPECT_FALSE(file.Read(buffer, -1));
    EXPECT_STREQ("Illegal block size -1", file.LastError().CStr());
    EXPECT_FALSE(file.Read(nullptr, 1));
    EXPECT_STREQ("read(NULL)", file.LastError().CStr());
    // Read accepts a size of 0, but ReadSome treats it as an illegal size. Since its result of 0
    // also means the end of the file, the text is what tells the two apart.
    EXPECT_EQ(0, file.ReadSome(buffer, 0));
    EXPECT_STREQ("Illegal block size 0", file.LastError().CStr());
    EXPECT_EQ(0, file.ReadSome(nullptr, 1));
    EXPECT_STREQ("NULL block pointer", file.LastError().CStr());
    EXPECT_FALSE(file.Write("x", -1));
    EXPECT_STREQ("Illegal block size", file.LastError().CStr());
    EXPECT_TRUE(file.Write("x", 0));
    EXPECT_STREQ("Illegal block size", file.LastError().CStr());  // kept after a success
    file.Close();
    EXPECT_FALSE(file.Read(buffer, 1));
    EXPECT_STREQ("Read access denied", file.LastError().CStr());
}

// Whole files are written, read back and compared, from several write pieces down to empty, with
// the edge cases of length, embedded zeros and failed reads.
TEST(DiskFileTest, LargeWritesAndComparisons) {
    ScratchFolder scratch;
    String path = scratch / "big.bin";
    // Two full pieces and a remainder make the write cross two piece boundaries and finish with a
    // partial piece.
    std::string data(DiskFile::WritePieceSize * 2 + 12345, '\0');
    // The term i * 7 alone repeats every 256 bytes. Adding i / 4096 shifts the pattern from block
    // to block: byte 0 is 0 and byte 4096 is 1, so a block written in the wrong place is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_EQ(FileErrorCode::Success, WriteFileFromBuffer(path, data.data(), static_cast<int32>(data.size())));
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both buffers in full on a
    // mismatch.
    EXPECT_TRUE(ReadBytes(path) == data);
    String back;
    EXPECT_EQ(FileErrorCode::Success, ReadFileToString(path, back));
    EXPECT_EQ(0, memcmp(back.CStr(), data.data(), data.size()));
    EXPECT_TRUE(FileContentEquals(path, data.data(), static_cast<int32>(data.size())));
    std::string changed = data;
    // One flipped bit in the very last byte, then one near the start: the comparison has to reach
    // the final partial piece and must not settle for matching lengths.
    changed[changed.size() - 1] ^= 1;
    EXPECT_FALSE(FileContentEquals(path, changed.data(), static_cast<int32>(changed.size())));
    changed = data;
    changed[5000] ^= 1;
    EXPECT_FALSE(FileContentEquals(path, changed.data(), static_cast<int32>(changed.size())));
    // All the bytes offered match, but the file has one more, so a matching beginning is not
    // equality. Likewise a missing file does not equal an empty buffer, whereas a real empty file
    // does.
    EXPECT_FALSE(FileContentEquals(path, data.data(), static_cast<int32>(data.size() - 1)));
    EXPECT_FALSE(FileContentEquals(scratch / "missing", "", 0));

    String empty = scratch.MakeFile("empty", "");
    EXPECT_TRUE(FileContentEquals(empty, "", 0));
    String text;
    EXPECT_EQ(FileErrorCode::Success, ReadFileToString(empty, text));
    EXPECT_TRUE(text.IsEmpty());

    // A length of String::ToEnd is the zero-terminated length.
    EXPECT_EQ(FileErrorCode::Success, WriteFileFromBuffer(path, "zero-terminated", String::ToEnd));
    EXPECT_EQ("zero-terminated", ReadBytes(path));
    // The string is built with an explicit length of 3, so the zero in the middle counts as data
    // and must not end the write.
    EXPECT_EQ(FileErrorCode::Success, WriteFileFromString(path, String("a\0b", 3)));
    EXPECT_EQ(std::string("a\0b", 3), ReadBytes(path));
    EXPECT_EQ(FileErrorCode::InvalidName, WriteFileFromBuffer("", "x", 1));
    EXPECT_EQ(FileErrorCode::DirectoryNotFound, WriteFileFromBuffer(scratch / "no\\x", "x", 1));
    // The old text is put in first to show that a failed read empties the output, so a caller
    // cannot take stale text for the file's contents.
    text = "old";
    EXPECT_EQ(FileErrorCode::InvalidName, ReadFileToString("", text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(FileErrorCode::NotFound, ReadFileToString(scratch / "missing", text));

    // A file that opens but whose size cannot be read (the NUL device) is a
    // failed read, never an empty text: written back, the file would be lost.
    DiskFile device;
    ASSERT_EQ(FileErrorCode::Success, device.Open("NUL", 0x111));
    // The check below depends on this: the device must open and yet give no size. If that did not
    // hold here, the ReadFailed expectation would prove nothing.
    ASSERT_EQ(-1, device.Size());
    device.Close();
    text = "old";
    EXPECT_EQ(FileErrorCode::ReadFailed, ReadFileToString("NUL", text));
    EXPECT_TRUE(text.IsEmpty());
}

// A size above 2,147,483,647 does not fit a signed 32-bit length. It must come back as a clear
// failure with the output emptied, while the 64-bit size queries still give the true value.
TEST(DiskFileTest, FilesAbove2GiBAreNeverReadAsEmpty) {
    ScratchFolder scratch;
    String path = scratch / "huge.bin";
    HANDLE h = CreateFileA(path.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER size;
    size.QuadPart = 0xC0000000LL;  // 3 GiB, sparse where the file system allows
    // Moving the pointer and setting the end there gives the file its size without writing 3 GiB
    // of data. Either call may fail, for example on a full disk, so the result decides whether the
    // test can run.
    bool sized = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    if (!sized) GTEST_SKIP() << "no 3 GiB file could be made here";

    String text("old");
    EXPECT_EQ(FileErrorCode::TooLarge, ReadFileToString(path, text));
    EXPECT_TRUE(text.IsEmpty());
    DiskFile file;
    ASSERT_EQ(FileErrorCode::Success, file.Open(path.CStr(), 0x111));
    EXPECT_EQ(0xC0000000LL, file.Size());
    text = "old";
    EXPECT_FALSE(file.ReadAll(text));
    EXPECT_TRUE(text.IsEmpty());
    FileInfo info;
    ASSERT_TRUE(info.Load(path));
    EXPECT_EQ(0xC0000000LL, info.size);
}

TEST(DiskFileTest, ExistenceAndTemporaryFiles) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("e.txt", "x");
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(FileExists(scratch.Path()));  // a directory counts
    EXPECT_FALSE(FileExists(scratch / "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(IsFileLocked(path));

    String temp = TempDirectory();
    EXPECT_FALSE(temp.IsEmpty());
    // Without a final backslash, the expected prefixes below can be put together by adding one.
    EXPECT_FALSE(temp.EndsWithChar('\\'));
    String name;
    ASSERT_TRUE(WriteTempFile("temp data", 9, &name));
    EXPECT_TRUE(name.StartsWith((temp + "\\QVT").CStr(), String::ToEnd, true)) << name.CStr();
    EXPECT_EQ("temp data", ReadBytes(name));
    // This file lies in the system's temporary folder and not in the scratch folder, so the test
    // deletes it itself.
    DeleteFileA(name.CStr());
    ASSERT_TRUE(WriteTempFile(nullptr, 0, &name));
    EXPECT_EQ("", ReadBytes(name));
    DeleteFileA(name.CStr());

    String inScratch = NewTempFileName(scratch.Path());
    EXPECT_TRUE(inScratch.StartsWith((scratch.Path() + "\\QVT").CStr())) << inScratch.CStr();
    // The function does more than invent a name: the file already exists when it returns.
    EXPECT_TRUE(PathExists(inScratch));
    // A folder where nothing can be made: the temporary folder instead.
    String fallback = NewTempFileName(scratch / "missing");
    EXPECT_TRUE(fallback.StartsWith((temp + "\\QVT").CStr(), String::ToEnd, true)) << fallback.CStr();
    DeleteFileA(fallback.CStr());
}

// The new contents go into a separate file in the target's own folder, leaving the target as it
// was for a later replacement.
TEST(DiskFileTest, TemporaryFileBesideItsTarget) {
    ScratchFolder scratch;
    String target = scratch.MakeFile("app\\program.dll", "old contents");
    String name;
    ASSERT_TRUE(WriteTempFileBeside(target, "new contents", 12, &name));
    // A name of its own kind, which a later run knows for a leftover.
    EXPECT_TRUE(name.StartsWith((scratch.Path() + "\\app\\~lanthorn-").CStr())) << name.CStr();
    // The check takes a bare file name, so the part after the last backslash is cut out first.
    EXPECT_TRUE(IsTempFileBesideName(name.PointerAt(name.FindCharReverse('\\') + 1))) << name.CStr();
    EXPECT_EQ("new contents", ReadBytes(name));
    EXPECT_EQ("old contents", ReadBytes(target));
    // Unlike NewTempFileName there is no fallback to another folder: a missing folder, or a target
    // named without one, is a failure.
    EXPECT_FALSE(WriteTempFileBeside(scratch / "missing\\x.dll", "x", 1, &name));
    EXPECT_FALSE(WriteTempFileBeside("x.dll", "x", 1, &name));
}

// What a killed run left beside its targets goes; everything else stays,
// and so does a leftover that a running writer still holds open.
TEST(DiskFileTest, StaleTemporaryFilesBesideTargetsAreRemoved) {
    ScratchFolder scratch;
    // Both names have the prefix, sixteen hexadecimal digits and the extension, one in lower and
    // one in upper case, so the match must ignore case.
    const char* stale[] = {"~lanthorn-0123456789abcdef.tmp", "~LANTHORN-FEDCBA9876543210.TMP"};
    // Most of these miss the pattern by a single point: a letter g among the digits, a second
    // extension, too few digits, no tilde. The last has a perfect name but lies in a subfolder,
    // which the removal does not enter.
    const char* kept[] = {"~lanthorn-0123456789abcdeg.tmp", "~lanthorn-0123456789abcdef.tmp.txt",
                          "~lanthorn-0123.tmp", "lanthorn-0123456789abcdef.tmp", "notes.tmp",
                          "sub\\~lanthorn-0123456789abcdef.tmp"};
    for (const char* name : stale) scratch.MakeFile(name, "partly written");
    for (const char* name : kept) scratch.MakeFile(name, "the user's");
    // The name fits the pattern completely, so only the open handle protects it. Once the holder
    // is gone, the same call removes it and returns 1.
    String held = scratch.MakeFile("~lanthorn-00000000000000ff.tmp", "being written");
    {
        FileHolder holder(held);
        EXPECT_EQ(2, RemoveStaleTempFiles(scratch.Path()));
        EXPECT_TRUE(FileExists(held));
    }
    for (const char* name : stale) EXPECT_FALSE(FileExists(scratch / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(FileExists(scratch / name)) << name;
    EXPECT_EQ(1, RemoveStaleTempFiles(scratch.Path()));
    EXPECT_EQ(0, RemoveStaleTempFiles(scratch / "missing"));
}

TEST(DiskFileTest, AppendToFile) {
    ScratchFolder scratch;
    String path = scratch / "log.txt";
    EXPECT_TRUE(AppendToFile(path, "first\r\n"));
    EXPECT_TRUE(AppendToFile(path, "second\r\n"));
    // A null text is a success that adds nothing, as the file contents checked next confirm.
    EXPECT_TRUE(AppendToFile(path, nullptr));
    EXPECT_EQ("first\r\nsecond\r\n", ReadBytes(path));
    SetLastError(0);
    EXPECT_FALSE(AppendToFile("", "x"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
    EXPECT_FALSE(AppendToFile(scratch / "missing\\log.txt", "x"));

    // Held by someone else until the third retry: the append waits for it
    // and writes once.
    FileHolder holder(path);
    ASSERT_TRUE(holder.IsHeld());
    {
        ScriptedRetryPause third(holder, 3);
        EXPECT_TRUE(AppendToFile(path, "third\r\n"));
        EXPECT_EQ(3, third.Pauses());
    }
    EXPECT_EQ("first\r\nsecond\r\nthird\r\n", ReadBytes(path));

    // Held for good: it gives up.
    FileHolder forever(path);
    {
        // The holder never lets go. The number of retries is left open: there must be at least one
        // pause, and the call must end with a failure.
        ScriptedRetryPause never(forever, 0);
        EXPECT_FALSE(AppendToFile(path, "lost"));
        EXPECT_LT(0, never.Pauses());
    }
    // Let go before the file is read back, since the handle would otherwise stand in the way of
    // the check that "lost" was not added.
    forever.Release();
    EXPECT_EQ("first\r\nsecond\r\nthird\r\n", ReadBytes(path));
}

// A file whose writes stop short: the first `failures` writes put only half
// of their bytes into the file and then fail, as a full disk or a network
// drop would.
class ShortWritingFile : public DiskFile {
public:
    explicit ShortWritingFile(int failures) : failures_(failures) {}
    bool Write(const void* buffer, int32 count) override {
        ++writes;
        // A write of one byte is let through, because half of it would be nothing and the failure
        // would leave no partial data behind.
        if (failures_ > 0 && count > 1) {
            --failures_;
            // The base class is called by name, so these bytes really reach the file before the
            // failure is reported, and the call is not counted again.
            DiskFile::Write(buffer, count / 2);
            return false;
        }
        return DiskFile::Write(buffer, count);
    }
    int writes = 0;

private:
    int failures_;
};

// The first write puts "01234567" into the file and then fails. A retry that simply began again at
// the new end would leave those eight bytes twice, so the append has to take account of what the
// failed attempt left.
TEST(DiskFileTest, AppendRetriesNeverWriteTheSameBytesTwice) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("log.txt", "before|");
    ShortWritingFile file(2);
    EXPECT_TRUE(AppendToFileUsing(file, path, "0123456789abcdef"));
    // Two writes that fail and one that succeeds.
    EXPECT_EQ(3, file.writes);
    EXPECT_EQ("before|0123456789abcdef", ReadBytes(path));
}

TEST(DiskFileTest, LastWriteTimeAndErrorTexts) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("dated.txt", "x");
    // Each field has a different value, so a mix-up of two fields on the way to the file or back
    // would show.
    DateTime when = {2001, 2, 3, 4, 5, 6};
    ASSERT_TRUE(SetFileLastWriteTime(path, when));
    DateTime read = {};
    ASSERT_TRUE(LastWriteTimeOfPath(path, read));
    EXPECT_EQ(2001, read.year);
    EXPECT_EQ(2, read.month);
    EXPECT_EQ(3, read.day);
    EXPECT_EQ(4, read.hour);
    EXPECT_EQ(5, read.minute);
    EXPECT_EQ(6, read.second);
    EXPECT_FALSE(SetFileLastWriteTime(scratch / "missing", when));
    // Month 13 and day 40 do not exist, so the conversion must fail and not roll over into a later
    // date.
    DateTime invalid = {2001, 13, 40, 0, 0, 0};
    EXPECT_FALSE(SetFileLastWriteTime(path, invalid));

    EXPECT_STREQ("", SystemErrorText(0).CStr());
    EXPECT_STREQ("Unknown", SystemErrorText(1124).CStr());
    String text = SystemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.IsEmpty());
    // System message texts usually end in a line break, which would spoil a sentence or log line
    // built around them, so the result must come back trimmed.
    EXPECT_FALSE(text.EndsWithLineBreak());
    EXPECT_FALSE(text.EndsWithChar(' '));
    // Set directly before the call, since any system call in between could change the thread's
    // last error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(text.CStr(), LastSystemErrorText().CStr());
    EXPECT_STREQ("", SystemErrorText(0x7FFFFFF0).CStr());
}

}  // namespace
