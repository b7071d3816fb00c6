// Reading an installer from a file with the installer's own readers: the
// file as a DataReader, and the volume files beside it handed to the
// archive loading without asking anybody.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "format/PayloadContainer.h"

namespace lanthorn {

// A DataReader over an open file, for files too large to hold in memory.
class FileReader : public DataReader {
public:
    ~FileReader() override { Close(); }
    bool Open(const std::string& path);
    void Close();
    int64_t Size() const { return size_; }

    bool Read(void* buffer, int32 count) override { return ReadSome(buffer, count) == count; }
    int32 ReadSome(void* buffer, int32 count) override;
    bool Peek(byte& out) override;
    byte PeekByte() override;
    bool SeekRelative(int32 delta) override { return Seek(int32(position_ + delta)); }
    int32 Tell() override { return int32(position_); }
    bool Seek(int32 position) override;
    bool HasMore() override { return position_ >= 0 && position_ < size_; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// Volumes are looked for next to the installer; nobody is asked, so a
// volume that is missing (or is not the one expected) ends the loading.
class VolumeHost : public ArchiveHost {
public:
    struct Volume {
        std::string path;
        int64_t size;
    };
    // Every volume opened, in order; the last one may have been refused.
    std::vector<Volume> opened;
    // The volume asked for last.
    std::string requested;

    bool IsAutomatic() override { return true; }
    void SetProgress(int) override {}
    void SetProgressMessage(StringRow) override {}
    void WaitMinimumMessageTime() override {}
    bool AskOkCancel(const String&, const String&) override { return false; }
    bool AskYesNo(const String&, const String&) override { return true; }
    DataReader* OpenVolume(const String& path, int64& size) override;
    void CloseVolume() override { volume_.Close(); }

private:
    FileReader volume_;
};

// Runs `read`, which reads an installer with the installer's own code, with
// the installer's ends for a damaged payload and for a fatal error turned
// into a false return: the installer's message (its numbered text, or the
// fatal text) is then in `error`.
bool ReadLikeTheInstaller(const std::function<void()>& read, std::string& error);

// The uninstaller the installer at `path` writes (its uninstaller image,
// signed when its settings carry the uninstaller's certificate table), made
// by the installer's own code. False with the installer's message when the
// installer is damaged.
bool ReadUninstaller(const std::string& path, String& uninstaller, std::string& error);

}  // namespace lanthorn
