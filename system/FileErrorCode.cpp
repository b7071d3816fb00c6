// Texts of the file error codes and the mapping from Windows error numbers.
// The Windows numbers are written out so that this file builds everywhere.
#include "system/FileErrorCode.h"

namespace {

const char* const kTexts[] = {
    "Success.",
    "An unknown error occurred.",
    "The filename is invalid.",
    "The file was not found.",
    "The directory does not exist.",
    "The file is locked by another application.",
    "Failed to read the file into memory.",
    "Failed to write data to the file.",
    "Too many files are already open.",
    "An invalid parameter was used.",
    "The file already exists.",
    "Too many indexed files exist.",
    "Access denied.",
    "The file's Read-Only attribute is set.",
    "The file's contents are corrupted.",
    "Deletion failed.",
    "The file is too large to load into memory.",
    "Aborted by the user.",
    "Failed to create the directory.",
    "The network path is not valid.",
};

}  // namespace

const char* FileErrorText(int32 code) {
    if (code < 0 || code >= static_cast<int32>(sizeof(kTexts) / sizeof(kTexts[0]))) return kTexts[1];
    return kTexts[code];
}

const char* FileErrorText(FileErrorCode code) { return FileErrorText(static_cast<int32>(code)); }

FileErrorCode FileErrorFromSystemError(uint32 systemError, bool readOnlyWrite) {
    switch (systemError) {
        case 2: return FileErrorCode::NotFound;            // file not found
        case 3: return FileErrorCode::DirectoryNotFound;   // path not found
        case 4: return FileErrorCode::TooManyOpen;         // too many open files
        case 5: return readOnlyWrite ? FileErrorCode::ReadOnly : FileErrorCode::AccessDenied;
        case 32: return FileErrorCode::Locked;             // sharing violation
        case 67: return FileErrorCode::BadNetworkPath;     // bad network name
        case 80: return FileErrorCode::AlreadyExists;      // file exists
        case 87: return FileErrorCode::InvalidParameter;   // invalid parameter
        case 123: return FileErrorCode::InvalidName;       // invalid name
        default: return FileErrorCode::Unknown;
    }
}
