// The installer file and its volumes.
#include "builder/tool/InstallerFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include "core/FatalError.h"
#include "format/InstallerSettings.h"

namespace lanthorn {

namespace {

struct InstallerEnd {
    std::string message;
};

void ThrowCorrupt(int code) { throw InstallerEnd{CorruptInstallerText(code).CStr()}; }
void ThrowFatal(const char* text) { throw InstallerEnd{text ? text : ""}; }

}  // namespace

bool ReadLikeTheInstaller(const std::function<void()>& read, std::string& error) {
    SetCorruptInstallerHandler(ThrowCorrupt);
    SetFatalErrorCallback(ThrowFatal);
    bool ok = true;
    try {
        read();
    } catch (const InstallerEnd& end) {
        error = end.message;
        ok = false;
    }
    SetFatalErrorCallback(nullptr);
    SetCorruptInstallerHandler(nullptr);
    return ok;
}

bool ReadUninstaller(const std::string& path, String& uninstaller, std::string& error) {
    FileReader file;
    if (!file.Open(path)) {
        error = path + ": " + strerror(errno);
        return false;
    }
    return ReadLikeTheInstaller(
        [&] {
            const int64_t fileSize = file.Size();
            PayloadSection section = LocatePayload(file, fileSize);
            String sectionBytes = ReadSectionFromFile(file, fileSize, section);
            PayloadCursor cursor(sectionBytes.CStr(), sectionBytes.Length());
            PayloadHeader header = ReadPayloadHeader(cursor);
            String block = LoadSettingsBlock(cursor, header);
            SettingsHost host;
            host.keepStoredValues = true;
            host.installerFileSize = fileSize;
            InstallerSettings settings;
            ReadInstallerSettings(block, header, host, settings);
            uninstaller = BuildUninstallerImage(file, fileSize, section, header, settings);
        },
        error);
}

// Serves reads from a file at a position kept in the object rather than in the descriptor, so
// peeking only has to put that number back. Read, Peek and PeekByte all come down to ReadSome,
// which may return fewer bytes than asked at the end of the file or on an error. VolumeHost hands
// out its single reader, so opening the next volume closes the one before.
bool FileReader::Open(const std::string& path) {
    Close();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    size_ = int64_t(st.st_size);
    position_ = 0;
    return true;
}

void FileReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int32 FileReader::ReadSome(void* buffer, int32 count) {
    if (!buffer || count <= 0 || fd_ < 0) return 0;
    int32 done = 0;
    while (done < count) {
        ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, size_t(count - done), position_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += int32(n);
        position_ += n;
    }
    return done;
}

bool FileReader::Peek(byte& out) {
    int64_t p = position_;
    bool ok = Read(&out, 1);
    position_ = p;
    return ok;
}

byte FileReader::PeekByte() {
    byte b = 0;
    Peek(b);
    return b;
}

bool FileReader::Seek(int32 position) {
    if (position < 0 || position > size_) return false;
    position_ = position;
    return true;
}

DataReader* VolumeHost::OpenVolume(const String& path, int64& size) {
    std::string name(path.CStr());
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    requested = name;
    // A failed open leaves size untouched and adds nothing to opened; requested already holds the
    // name.
    if (!volume_.Open(name)) return nullptr;
    size = volume_.Size();
    opened.push_back({name, size});
    return &volume_;
}

}  // namespace lanthorn
