// The few file-system services of the builder (Linux): paths, reading whole
// files, listing folders and patterns in a fixed order, and output files
// that appear only complete (written aside, then renamed into place).
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "format/PayloadFormat.h"

namespace lanthorn {

std::string JoinPath(const std::string& folder, const std::string& path);
std::string DirectoryName(const std::string& path);
std::string BaseName(const std::string& path);
// The name without its last extension ("setup.exe" -> "setup").
std::string StemName(const std::string& path);

bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsGlobPattern(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);
bool FileSize(const std::string& path, int64_t& size, std::string& error);

// Files matching a pattern: (path, file name), sorted by path.
bool ExpandGlob(const std::string& pattern, std::vector<std::pair<std::string, std::string>>& files,
                std::string& error);
// Every file below a folder: (path, name relative to the folder with "/"),
// sorted by relative name.
bool ListFolder(const std::string& folder, std::vector<std::pair<std::string, std::string>>& files,
                std::string& error);

// The modification time of a file in the local time of the build machine.
bool FileTime(const std::string& path, TimeRecord& time, std::string& error);

// The folder of the running program.
std::string ProgramFolder();

class OutputFile;

// A file of working data next to an output (where there is room for the
// output itself), removed from its folder as soon as it is opened: it lives
// only as long as the object, and nothing of it is left when the build ends
// in any way.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Opens a new scratch file in the folder of `besidePath`.
    bool Open(const std::string& besidePath, std::string& error);
    // Appends to the end.
    bool Write(const void* data, size_t size, std::string& error);
    int64_t Size() const { return size_; }
    int fd() const { return fd_; }

private:
    std::string name_;
    int fd_ = -1;
    int64_t size_ = 0;
};

// An output file written under a temporary name next to its final place;
// Commit renames it, and an uncommitted file is removed when the object goes.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Write(const void* data, size_t size, std::string& error);
    // Appends `size` bytes of a scratch file from `offset` on, in bounded
    // pieces (the kernel copies them where it can).
    bool CopyFrom(const ScratchFile& source, int64_t offset, int64_t size, std::string& error);
    // Appends `size` zero bytes.
    bool WriteZeros(int64_t size, std::string& error);
    // Bytes written so far.
    int64_t Size() const { return size_; }
    // Flushes and closes the temporary file (it keeps its temporary name).
    bool Close(std::string& error);
    // Renames the closed file into place.
    bool Commit(std::string& error);
    const std::string& path() const { return path_; }
    // Where the file is written until Commit.
    const std::string& temporaryPath() const { return temporary_; }

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int64_t size_ = 0;
    bool committed_ = false;
};

}  // namespace lanthorn
