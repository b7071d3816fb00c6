// File-system services of the builder over POSIX calls.
#include "builder/tool/FileSystem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace lanthorn {

// An absolute path ignores the folder, and a folder ending in a slash gets no second one: "/" and
// "a" give "/a".
std::string JoinPath(const std::string& folder, const std::string& path) {
    if (path.empty()) return folder;
    if (path[0] == '/' || folder.empty()) return path;
    if (folder.back() == '/') return folder + path;
    return folder + "/" + path;
}

// "a/b" gives "a" and a bare name gives ".". The root needs its own case, because cutting "/b" at
// its slash would leave an empty string.
std::string DirectoryName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Accepts backslashes too, unlike DirectoryName. A path that ends in a separator gives an empty
// name.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes just the last extension: "a.tar.gz" becomes "a.tar". A leading dot does not start an
// extension, so ".profile" stays whole.
std::string StemName(const std::string& path) {
    std::string name = BaseName(path);
    size_t dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

// stat follows symbolic links, so a link to a folder counts as one. Any failure, a missing path
// included, reads as false.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsGlobPattern(const std::string& path) { return path.find_first_of("*?[") != std::string::npos; }

// On a failed read, `bytes` keeps what had arrived before the error.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is built before close, which could change errno.
            error = path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}

bool FileSize(const std::string& path, int64_t& size, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    size = int64_t(st.st_size);
    return true;
}

// Matches are appended to `files`. A pattern that matches nothing succeeds and adds nothing, so a
// caller that needs a file must check for it.
bool ExpandGlob(const std::string& pattern, std::vector<std::pair<std::string, std::string>>& files,
                std::string& error) {
    glob_t matches;
    int result = glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches);
    if (result == GLOB_NOMATCH) {
        globfree(&matches);
        return true;
    }
    if (result != 0) {
        error = pattern + ": cannot list the pattern";
        globfree(&matches);
        return false;
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < matches.gl_pathc; ++i) {
        if (IsRegularFile(matches.gl_pathv[i])) paths.push_back(matches.gl_pathv[i]);
    }
    globfree(&matches);
    // Byte order replaces the unsorted order of glob, so the list depends neither on the directory
    // layout nor on the locale.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) files.emplace_back(path, BaseName(path));
    return true;
}

namespace {

bool Walk(const std::string& folder, const std::string& relative, std::vector<std::pair<std::string, std::string>>& files,
          std::string& error, int depth) {
    // Links to folders are followed, so a link to a parent would recurse without end. The starting
    // folder has depth 0, and depth 64 is still read.
    if (depth > 64) {
        error = folder + ": folders nested too deep (a link loop?)";
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        error = folder + ": " + strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Names are collected and the folder closed before descending, so nesting does not pile up
    // open handles.
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        std::string rel = relative.empty() ? name : relative + "/" + name;
        // Anything that is neither a folder nor a regular file is skipped, dangling links among
        // them. An empty folder leaves no entry.
        if (IsDirectory(path)) {
            if (!Walk(path, rel, files, error, depth + 1)) return false;
        } else if (IsRegularFile(path)) {
            files.emplace_back(path, rel);
        }
    }
    return true;
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<std::pair<std::string, std::string>>& files,
                std::string& error) {
    std::vector<std::pair<std::string, std::string>> found;
    if (!Walk(folder, "", found, error, 0)) return false;
    // Sorting each folder is not enough: Walk gives "a/x" before "a.txt", but as whole paths
    // "a.txt" comes first, since '.' sorts before '/'. The separate list leaves `files` untouched
    // on failure and its earlier entries in place.
    std::sort(found.begin(), found.end(),
              [](const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
                  return a.second < b.second;
              });
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

bool FileTime(const std::string& path, TimeRecord& time, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    struct tm local;
    time_t seconds = st.st_mtime;
    if (!localtime_r(&seconds, &local)) {
        error = path + ": the modification time cannot be converted";
        return false;
    }
    // struct tm counts years from 1900 and months from 0, so March 2021 arrives as 121 and 2. The
    // result is local time and depends on the time zone.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    // tm_sec can be 60 in a leap second.
    time.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return true;
}

std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return ".";
    // readlink does not terminate the string; one byte of the buffer was held back for this.
    path[n] = 0;
    return DirectoryName(path);
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) close(fd_);
}

// For "/out/setup.exe" and process 42 the name is "/out/.setup.exe.scratch-42". O_EXCL refuses a
// file that already exists.
bool ScratchFile::Open(const std::string& besidePath, std::string& error) {
    name_ = JoinPath(DirectoryName(besidePath), "." + BaseName(besidePath) + ".scratch-" + std::to_string(getpid()));
    fd_ = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error = name_ + ": " + strerror(errno);
        return false;
    }
    // The open descriptor keeps the file alive without a name, so it vanishes even if the process
    // is killed. name_ remains for error messages.
    unlink(name_.c_str());
    size_ = 0;
    return true;
}

bool ScratchFile::Write(const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = name_ + ": " + (n < 0 ? strerror(errno) : "nothing written");
            return false;
        }
        // write may take fewer bytes than asked; the loop continues with the rest.
        p += n;
        size -= size_t(n);
        size_ += n;
    }
    return true;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    // The temporary file lies in the target's folder so that Commit can rename it within one file
    // system.
    temporary_ = JoinPath(DirectoryName(path), "." + BaseName(path) + ".partial-" + std::to_string(getpid()));
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
    // Unless Commit succeeded, the partial file is removed and the target path keeps whatever it
    // had.
    if (!committed_) unlink(temporary_.c_str());
}

bool OutputFile::Write(const void* data, size_t size, std::string& error) {
    // The file is created on the first write, even one of zero bytes; CopyFrom and Close use that
    // to make it exist.
    if (fd_ < 0) {
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error = temporary_ + ": " + strerror(errno);
            return false;
        }
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = temporary_ + ": " + strerror(errno);
            return false;
        }
        p += n;
        size -= size_t(n);
        size_ += n;
    }
    return true;
}

bool OutputFile::CopyFrom(const ScratchFile& source, int64_t offset, int64_t size, std::string& error) {
    if (size <= 0) return true;
    if (fd_ < 0 && !Write("", 0, error)) return false;
    const size_t kPiece = size_t(1) << 20;
    // The kernel copies between the files without bringing the bytes here.
    off_t from = off_t(offset);
    while (size > 0) {
        // The kernel advances `from` itself and writes at the current position of fd_. These bytes
        // bypass Write, so size_ is counted here.
        ssize_t n = copy_file_range(source.fd(), &from, fd_, nullptr, size_t(std::min<int64_t>(size, 1 << 30)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // not supported here, or the source ended: read below
        size -= n;
        size_ += n;
    }
    std::vector<char> buffer;
    // Takes over exactly where the kernel copy stopped, as `from` and `size` already reflect what
    // was copied. Write counts size_ in this loop.
    while (size > 0) {
        if (buffer.empty()) buffer.resize(kPiece);
        ssize_t n = pread(source.fd(), buffer.data(), size_t(std::min<int64_t>(size, int64_t(kPiece))), from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = temporary_ + ": the archive cannot be read back (" + (n < 0 ? strerror(errno) : "too short") + ")";
            return false;
        }
        if (!Write(buffer.data(), size_t(n), error)) return false;
        from += n;
        size -= n;
    }
    return true;
}

// Writes in pieces of at most 4096 bytes: 10000 becomes 4096, 4096 and 1808.
bool OutputFile::WriteZeros(int64_t size, std::string& error) {
    static const char kZeros[4096] = {};
    while (size > 0) {
        size_t n = size_t(std::min<int64_t>(size, int64_t(sizeof(kZeros))));
        if (!Write(kZeros, n, error)) return false;
        size -= int64_t(n);
    }
    return true;
}

bool OutputFile::Close(std::string& error) {
    if (fd_ < 0 && !Write("", 0, error)) return false;
    // fsync comes before the rename, so the final name does not appear ahead of its contents on
    // disk.
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        error = temporary_ + ": " + strerror(errno);
        return false;
    }
    fd_ = -1;
    return true;
}

// Call it after a successful Close. rename replaces an existing target in one step, and on failure
// committed_ stays false so that the destructor removes the temporary file.
bool OutputFile::Commit(std::string& error) {
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": " + strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace lanthorn
