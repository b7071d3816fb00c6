// The --dump listing.
#include "builder/tool/InstallerDump.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builder/tool/FileSystem.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"

namespace lanthorn {

namespace {

// A DataReader over an open file, for files too large to hold in memory.
class FileReader : public DataReader {
public:
    ~FileReader() override { Close(); }
    bool Open(const std::string& path) {
        Close();
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        struct stat st;
        if (fstat(fd_, &st) != 0) return false;
        size_ = int64_t(st.st_size);
        position_ = 0;
        return true;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int64_t Size() const { return size_; }

    bool Read(void* buffer, int32 count) override { return ReadSome(buffer, count) == count; }
    int32 ReadSome(void* buffer, int32 count) override {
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
    bool Peek(byte& out) override {
        int64_t p = position_;
        bool ok = Read(&out, 1);
        position_ = p;
        return ok;
    }
    byte PeekByte() override {
        byte b = 0;
        Peek(b);
        return b;
    }
    bool SeekRelative(int32 delta) override { return Seek(int32(position_ + delta)); }
    int32 Tell() override { return int32(position_); }
    bool Seek(int32 position) override {
        if (position < 0 || position > size_) return false;
        position_ = position;
        return true;
    }
    bool HasMore() override { return position_ >= 0 && position_ < size_; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// Volumes are looked for next to the installer; nobody is asked.
class DumpHost : public ArchiveHost {
public:
    std::string missing;
    bool IsAutomatic() override { return true; }
    void SetProgress(int) override {}
    void SetProgressMessage(StringRow) override {}
    void WaitMinimumMessageTime() override {}
    bool AskOkCancel(const String&, const String&) override { return false; }
    bool AskYesNo(const String&, const String&) override { return true; }
    DataReader* OpenVolume(const String& path, int64& size) override {
        std::string name(path.CStr());
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        if (!volume_.Open(name)) {
            missing = name;
            return nullptr;
        }
        size = volume_.Size();
        return &volume_;
    }
    void CloseVolume() override { volume_.Close(); }

private:
    FileReader volume_;
};

class Printer {
public:
    explicit Printer(FILE* out) : out_(out) {}

    void Section(const char* name) { fprintf(out_, "[%s]\n", name); }
    void Text(const std::string& key, const String& value) {
        fprintf(out_, "%s = \"", key.c_str());
        for (int32 i = 0; i < value.Length(); ++i) {
            unsigned char c = static_cast<unsigned char>(value.CharAt(i));
            switch (c) {
                case '\\': fputs("\\\\", out_); break;
                case '"': fputs("\\\"", out_); break;
                case '\r': fputs("\\r", out_); break;
                case '\n': fputs("\\n", out_); break;
                case '\t': fputs("\\t", out_); break;
                default:
                    if (c < 0x20 || c >= 0x7F) {
                        fprintf(out_, "\\x%02X", c);
                    } else {
                        fputc(c, out_);
                    }
            }
        }
        fputs("\"\n", out_);
    }
    void Number(const std::string& key, int64_t value) { fprintf(out_, "%s = %lld\n", key.c_str(), (long long)value); }
    void Hex(const std::string& key, uint64_t value) { fprintf(out_, "%s = 0x%08llX\n", key.c_str(), (unsigned long long)value); }
    void Bool(const std::string& key, bool value) { fprintf(out_, "%s = %s\n", key.c_str(), value ? "true" : "false"); }
    void Real(const std::string& key, double value) { fprintf(out_, "%s = %.17g\n", key.c_str(), value); }
    void Color(const std::string& key, uint32 value) {
        fprintf(out_, "%s = \"#%02X%02X%02X\"\n", key.c_str(), value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    }
    void Time(const std::string& key, const TimeRecord& t) {
        if (!t.HasDate()) {
            fprintf(out_, "%s = \"none\"\n", key.c_str());
        } else if (!t.HasTime()) {
            fprintf(out_, "%s = \"%04d-%02d-%02d\"\n", key.c_str(), t.year, t.month, t.day);
        } else {
            fprintf(out_, "%s = \"%04d-%02d-%02d %02d:%02d:%02d\"\n", key.c_str(), t.year, t.month, t.day, t.hour,
                    t.minute, t.second);
        }
    }
    void Bytes(const std::string& key, const void* data, size_t size) {
        fprintf(out_, "%s = \"", key.c_str());
        for (size_t i = 0; i < size; ++i) fprintf(out_, "%02x", static_cast<const byte*>(data)[i]);
        fputs("\"\n", out_);
    }

private:
    FILE* out_;
};

std::string Indexed(const char* name, int32 i, const char* field = nullptr) {
    std::string key = std::string(name) + "[" + std::to_string(i) + "]";
    if (field) key += std::string(".") + field;
    return key;
}

void PrintSettings(Printer& p, const InstallerSettings& s) {
    p.Section("settings");
    p.Hex("flags", s.flags);
    uint64_t named = 0;
    for (const SettingsFlagName* f = kSettingsFlagNames; f->name; ++f) {
        named |= f->bit;
        if (s.flags & f->bit) p.Bool(std::string("flags.") + f->name, true);
    }
    for (int bit = 0; bit < 64; ++bit) {
        if ((s.flags & ~named) & (1ull << bit)) p.Bool("flags.bit" + std::to_string(bit), true);
    }
    p.Text("taskbarText", s.taskbarText);
    p.Text("titleText", s.titleText);
    p.Real("titleSize", s.titleSize);
    p.Number("progressDialogPosition", s.progressDialogPosition);
    p.Number("minimumMessageTime", s.minimumMessageTime);
    p.Number("shortcutMode", s.shortcutMode);
    p.Time("uninstallerTime", s.uninstallerTime);
    p.Text("publisher", s.publisher);
    p.Text("productName", s.productName);
    p.Text("description", s.description);
    p.Text("sharedPath", s.sharedPath);
    p.Text("startMenuFolder", s.startMenuFolder);
    p.Text("productVersion", s.productVersion);
    p.Text("defaultDirectory", s.defaultDirectory);
    p.Text("productRegistry", s.productRegistry);
    p.Number("bitmapSize", s.bitmapSize);
    p.Number("stretchMode", s.stretchMode);
    p.Number("licenseTexts", s.licenseTexts.Count());
    for (int32 i = 0; i < s.licenseTexts.Count(); ++i) p.Text(Indexed("licenseTexts", i), s.licenseTexts[i]);
    p.Number("readmeTexts", s.readmeTexts.Count());
    for (int32 i = 0; i < s.readmeTexts.Count(); ++i) p.Text(Indexed("readmeTexts", i), s.readmeTexts[i]);
    p.Text("uninstallSubdir", s.uninstallSubdir);
    p.Text("volumeBaseName", s.volumeBaseName);
    p.Text("uninstallerFileName", s.uninstallerFileName);
    p.Text("uninstallKeyName", s.uninstallKeyName);
    p.Text("previousLocationValue", s.previousLocationValue);
    p.Number("sidePictureFrame", s.sidePictureFrame);
    p.Color("titleColor", s.titleColor);
    p.Number("titleShadow", s.titleShadow);
    p.Number("titlePosition", s.titlePosition);
    p.Text("titleFont", s.titleFont);
    p.Color("topColor", s.topColor);
    p.Color("bottomColor", s.bottomColor);
    p.Bool("monoColor", s.monoColor);
    p.Number("backgroundBitmap", s.backgroundBitmap.Length());
    p.Number("bitmapTransparentIndex", s.bitmapTransparentIndex);
    p.Number("subtitlePosition", s.subtitlePosition);
    p.Color("subtitleColor", s.subtitleColor);
    p.Real("subtitleSize", s.subtitleSize);
    p.Text("subtitleText", s.subtitleText);
    p.Text("subtitleFont", s.subtitleFont);
    p.Text("masterProductName", s.masterProductName);
    p.Text("desktopFolderName", s.desktopFolderName);
    p.Number("desktopFolderIcon", s.desktopFolderIcon.Length());
    p.Text("preInstallBatch", s.preInstallBatch);
    p.Text("postInstallBatch", s.postInstallBatch);
    p.Text("exitBatch", s.exitBatch);
    p.Text("uninstallBatch1", s.uninstallBatch1);
    p.Text("uninstallBatch2", s.uninstallBatch2);
    p.Text("upgradeBatch", s.upgradeBatch);
    p.Text("reinstallBatch", s.reinstallBatch);
    if (s.HasArchiveDigest()) {
        p.Bytes("archiveDigest", s.archiveDigest + kArchiveDigestTagSize, kArchiveDigestBytes);
    } else {
        p.Text("archiveDigest", "none");
    }
    p.Hex("excludedSystems", s.excludedSystems);
    p.Bool("archiveInFile", s.archiveInFile);
    p.Number("adminRequirement", s.adminRequirement);
    p.Text("summaryOpenItem", s.summaryOpenItem);
    p.Text("summaryRunProgram", s.summaryRunProgram);
    p.Text("summaryOpenPage", s.summaryOpenPage);
    p.Text("notifyUrlNew", s.notifyUrlNew);
    p.Text("notifyUrlUpgrade", s.notifyUrlUpgrade);
    p.Text("notifyUrlReinstall", s.notifyUrlReinstall);
    p.Text("notifyUrlUninstall", s.notifyUrlUninstall);
    p.Number("firstVolumeNumber", s.firstVolumeNumber);
    p.Text("warningVersion", s.warningVersion);
    p.Text("password", s.password);
    p.Text("minimumVersion", s.minimumVersion);
    p.Text("firewallList", s.firewallList);
    p.Number("uninstallerPatchPosition", s.uninstallerPatchPosition);
    p.Bytes("uninstallerPatchBytes", s.uninstallerPatchBytes.CStr(), size_t(s.uninstallerPatchBytes.Length()));
    p.Number("deletionRules", s.deletionRules.Count());
    for (int32 i = 0; i < s.deletionRules.Count(); ++i) {
        const FileDeletion& r = s.deletionRules[i];
        p.Text(Indexed("deletionRules", i, "pattern"), r.pattern);
        p.Number(Indexed("deletionRules", i, "condition"), r.condition);
        p.Text(Indexed("deletionRules", i, "value"), r.value);
        p.Hex(Indexed("deletionRules", i, "flags"), r.flags);
    }
    p.Number("associations", s.associations.Count());
    for (int32 i = 0; i < s.associations.Count(); ++i) {
        const FileAssociation& a = s.associations[i];
        p.Hex(Indexed("associations", i, "flags"), a.flags);
        p.Text(Indexed("associations", i, "extension"), a.extension);
        p.Text(Indexed("associations", i, "documentType"), a.documentType);
        p.Text(Indexed("associations", i, "description"), a.description);
        p.Text(Indexed("associations", i, "verb"), a.verb);
        p.Text(Indexed("associations", i, "verbText"), a.verbText);
        p.Text(Indexed("associations", i, "command"), a.command);
        p.Text(Indexed("associations", i, "language"), a.language);
        p.Text(Indexed("associations", i, "icon"), a.icon);
    }
    p.Number("shortcuts", s.shortcuts.Count());
    for (int32 i = 0; i < s.shortcuts.Count(); ++i) {
        const ShortcutRecord& r = s.shortcuts[i];
        p.Text(Indexed("shortcuts", i, "target"), r.target);
        p.Text(Indexed("shortcuts", i, "title"), r.title);
        p.Text(Indexed("shortcuts", i, "icon"), r.icon);
        p.Text(Indexed("shortcuts", i, "arguments"), r.arguments);
        p.Text(Indexed("shortcuts", i, "workingFolder"), r.workingFolder);
        p.Bool(Indexed("shortcuts", i, "desktop"), r.desktop);
        p.Bool(Indexed("shortcuts", i, "startMenu"), r.startMenu);
        p.Bool(Indexed("shortcuts", i, "startup"), r.startup);
        p.Text(Indexed("shortcuts", i, "folder"), r.folder);
        p.Bool(Indexed("shortcuts", i, "permanent"), r.permanent);
    }
    p.Text("rootShortcutTarget", s.rootShortcutTarget);
    p.Text("rootShortcutName", s.rootShortcutName);
    p.Number("registryValues", s.registryValues.Count());
    for (int32 i = 0; i < s.registryValues.Count(); ++i) {
        const UninstallData& d = s.registryValues[i];
        p.Text(Indexed("registryValues", i, "path"), d.path);
        p.Number(Indexed("registryValues", i, "type"), d.type);
        p.Text(Indexed("registryValues", i, "data"), d.data);
    }
    p.Number("autoClose", s.autoClose.Count());
    for (int32 i = 0; i < s.autoClose.Count(); ++i) {
        const AutoCloseEntry& e = s.autoClose[i];
        p.Text(Indexed("autoClose", i, "windowClass"), e.windowClass);
        p.Text(Indexed("autoClose", i, "windowTitle"), e.windowTitle);
        p.Hex(Indexed("autoClose", i, "flags"), e.flags);
    }

    p.Section("strings");
    const StringTable& t = s.strings;
    p.Number("languages", t.LanguageCount());
    for (int32 l = 0; l < t.LanguageCount(); ++l) p.Text(Indexed("languages", l), t.languageNames[l]);
    p.Number("defaultLanguage", s.currentLanguage);
    p.Number("strings", t.RowCount());
    for (int32 l = 0; l < t.LanguageCount(); ++l) {
        for (int32 row = 0; row < t.RowCount(); ++row) {
            const String* text = t.Find(StringRow(row), l);
            p.Text("string." + std::string(t.languageNames[l].CStr()) + "." + std::to_string(row), text ? *text : String());
        }
    }
}

}  // namespace

bool DumpInstaller(const std::string& path, FILE* out, std::string& error) {
    FileReader file;
    if (!file.Open(path)) {
        error = path + ": " + strerror(errno);
        return false;
    }
    const int64_t fileSize = file.Size();
    Printer p(out);
    p.Section("file");
    p.Text("path", String(path.c_str()));
    p.Number("fileSize", fileSize);

    PayloadSection section = LocatePayload(file, fileSize);
    String sectionBytes = ReadSectionFromFile(file, fileSize, section);
    PayloadCursor cursor(sectionBytes.CStr(), sectionBytes.Length());
    p.Section("section");
    p.Number("index", section.index);
    p.Number("sectionCount", section.sectionCount);
    p.Hex("virtualAddress", section.virtualAddress);
    p.Number("virtualSize", section.virtualSize);
    p.Number("rawOffset", section.rawOffset);
    p.Number("rawSize", section.rawSize);

    PayloadHeader header = ReadPayloadHeader(cursor);
    p.Section("header");
    p.Hex("magic", header.magic);
    p.Number("builderVersion", header.builderVersion);
    p.Number("settingsSize", header.settingsSize);
    p.Hex("settingsKey", header.settingsKey);
    p.Hex("stubChecksum", header.stubChecksum);
    p.Number("sectionDataSize", header.sectionDataSize);
    p.Number("fileCount", header.fileCount);
    p.Number("archiveSize", header.archiveSize);
    p.Hex("archiveChecksum", header.archiveChecksum);
    p.Number("archiveOffset", header.ArchiveOffset());

    String block = LoadSettingsBlock(cursor, header);
    SettingsHost host;
    host.keepStoredValues = true;
    host.installerFileSize = fileSize;
    InstallerSettings& settings = Settings();
    ReadInstallerSettings(block, header, host, settings);
    PrintSettings(p, settings);

    String image = BuildUninstallerImage(file, fileSize, section, header, settings);
    p.Section("uninstaller");
    p.Number("uninstallerSize", image.Length());

    DumpHost volumes;
    LoadedArchive archive;
    std::string folder = DirectoryName(path);
    if (!LoadArchive(cursor, file, fileSize, section, header, settings, String(folder.c_str()), volumes, archive)) {
        error = "volume missing: " + volumes.missing;
        return false;
    }
    p.Section("files");
    ArchiveReader reader(archive.cursor, header, settings);
    ArchiveFileRecord record;
    const char* content = nullptr;
    int32 size = 0;
    while (reader.Next(record, content, size)) {
        int32 i = reader.Index();
        p.Text(Indexed("file", i, "name"), record.name);
        p.Number(Indexed("file", i, "kind"), record.kind);
        p.Hex(Indexed("file", i, "flags"), record.flags);
        p.Hex(Indexed("file", i, "attributes"), record.attributes);
        p.Number(Indexed("file", i, "size"), size);
        p.Time(Indexed("file", i, "time"), record.time);
        p.Text(Indexed("file", i, "description"), record.description);
        if (record.flags & ArchiveFlag::Shortcuts) p.Text(Indexed("file", i, "shortcutIcon"), record.shortcutIcon);
        p.Text(Indexed("file", i, "shortcutArguments"), record.shortcutArguments);
        p.Text(Indexed("file", i, "destination"), record.destination);
        p.Text(Indexed("file", i, "shortcutWorkingFolder"), record.shortcutWorkingFolder);
    }
    return true;
}

}  // namespace lanthorn
