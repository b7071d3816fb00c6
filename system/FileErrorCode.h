// The library-wide result of opening a file and of the whole-file
// operations, with the fixed message text of each code. Callers that report
// a file error show the code's number and its text.
#pragma once

#include "core/Platform.h"

enum class FileErrorCode : int32 {
    Success = 0,
    Unknown = 1,
    InvalidName = 2,
    NotFound = 3,
    DirectoryNotFound = 4,
    Locked = 5,
    ReadFailed = 6,
    WriteFailed = 7,
    TooManyOpen = 8,
    InvalidParameter = 9,
    AlreadyExists = 10,
    TooManyIndexed = 11,
    AccessDenied = 12,
    ReadOnly = 13,
    Corrupted = 14,
    DeleteFailed = 15,
    TooLarge = 16,
    Aborted = 17,
    CreateDirectoryFailed = 18,
    BadNetworkPath = 19,
};

// The message of a code; every number outside 0..19 reads as Unknown.
const char* FileErrorText(FileErrorCode code);
const char* FileErrorText(int32 code);

// The code for a Windows error number after a failed open (readOnlyWrite:
// the open asked for write access and the file has the read-only attribute).
FileErrorCode FileErrorFromSystemError(uint32 systemError, bool readOnlyWrite);
