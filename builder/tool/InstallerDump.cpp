// The --dump listing, as text or as one JSON document.
#include "builder/tool/InstallerDump.h"

#include <errno.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include "builder/tool/Architecture.h"
#include "builder/tool/FileSystem.h"
#include "builder/tool/InstallerFile.h"
#include "builder/tool/Json.h"
#include "builder/tool/Windows1252.h"
#include "core/TextEncoding.h"
#include "format/ArchiveCodec.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"

namespace lanthorn {

namespace {

// A key of the listing: names and list positions. As text the names are
// joined with dots and a position is written [i] ("file[3].name"); in JSON
// a name is an object's member and a position an array's element.
struct Key {
    struct Part {
        std::string name;
        int32 index;        // >= 0: a list position
        bool installerText;  // a name from the installer (its texts' encoding)
    };
    std::vector<Part> parts;

    // The two constructors are implicit, so calls such as p.Text("publisher", value) can pass a
    // plain name where a Key is expected; making them explicit would break those calls.
    Key(const char* name) : parts{{name, -1, false}} {}
    Key(const std::string& name) : parts{{name, -1, false}} {}
    // Returns the key itself so that parts can be chained. On a temporary, as in
    // Key("flags").Add(name), the reference holds until the end of the full expression: pass it on
    // as an argument, but do not store it.
    Key& Add(const std::string& name, bool installerText = false) {
        parts.push_back({name, -1, installerText});
        return *this;
    }
    Key& At(int32 index) {
        parts.push_back({std::string(), index, false});
        return *this;
    }

    // The parts "file", 3 and "name" give "file", then "file[3]", then "file[3].name": a dot goes
    // before a name that has something in front of it, and a position gets none.
    std::string Text() const {
        std::string text;
        for (const Part& part : parts) {
            if (part.index >= 0) {
                text += "[" + std::to_string(part.index) + "]";
            } else {
                if (!text.empty()) text += ".";
                text += part.name;
            }
        }
        return text;
    }
};

// Builds the key of a list entry. Indexed("licenseTexts", 0) gives licenseTexts[0];
// Indexed("shortcuts", 2, "title") gives shortcuts[2].title, which in JSON is the "title" member
// of the third element.
Key Indexed(const char* name, int32 i, const char* field = nullptr) {
    Key key(name);
    key.At(i);
    if (field) key.Add(field);
    return key;
}

// The JSON document while it is being filled: objects keep their members
// in the order of the listing.
struct JsonNode {
    // A node starts as an empty object and takes its final kind from its use: Element makes it an
    // array, and Printer::Emit makes it a value. One that is never filled is written as {}.
    enum Kind { Object, Array, Value } kind = Object;
    std::string value;  // a Value's JSON text
    // Runs parallel to children in an object: names[i] belongs to children[i], and Write relies on
    // that. In an array it stays empty.
    std::vector<std::string> names;
    // Held by pointer so that a node keeps its address when the vector grows. Printer::section_
    // points at such a child while more are added around it.
    std::vector<std::unique_ptr<JsonNode>> children;

    // Finds the member or appends a new one, so several keys with a common beginning meet in the
    // same node. The search is linear, which keeps the order of first use without a second index.
    JsonNode* Member(const std::string& name) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return children[i].get();
        }
        names.push_back(name);
        children.emplace_back(new JsonNode);
        return children.back().get();
    }
    // Grows the array up to the index asked for. Asking an empty node for element 2 creates 0, 1
    // and 2; those passed over stay empty objects unless a later key fills them. The index must
    // not be negative.
    JsonNode* Element(int32 index) {
        kind = Array;
        while (children.size() <= size_t(index)) children.emplace_back(new JsonNode);
        return children[size_t(index)].get();
    }

    void Write(FILE* out, int indent) const {
        // The value goes out unchanged, so it must already be valid JSON text, with quotes and
        // escapes in place. Children of a value node are not written.
        if (kind == Value) {
            fputs(value.c_str(), out);
            return;
        }
        const char* brackets = kind == Array ? "[]" : "{}";
        fputc(brackets[0], out);
        for (size_t i = 0; i < children.size(); ++i) {
            // The comma belongs to the line before, so the first child gets none and the last is
            // not followed by one. "%*s" with an empty string prints as many spaces as the width
            // says, here two more than the parent's indent.
            fprintf(out, "%s\n%*s", i ? "," : "", indent + 2, "");
            if (kind == Object) fprintf(out, "%s: ", JsonQuote(names[i]).c_str());
            children[i]->Write(out, indent + 2);
        }
        // An empty list or object skips this line break and stays together as [] or {}.
        if (!children.empty()) fprintf(out, "\n%*s", indent, "");
        fputc(brackets[1], out);
    }
};

// Writes each field as a "key = value" line, or collects it into the JSON
// document that Finish writes.
class Printer {
public:
    // The choice holds for the object's whole life: text lines go out as the fields arrive, while
    // JSON is held in memory until Finish.
    Printer(FILE* out, bool json) : out_(out), json_(json) {}

    void Section(const char* name) {
        if (json_) {
            section_ = root_.Member(name);
        } else {
            fprintf(out_, "[%s]\n", name);
        }
    }
    // The installer's texts are UTF-8 from here on (SettingsFlag::Utf8Texts),
    // else Windows-1252.
    void SetUtf8Texts(bool utf8) { utf8Texts_ = utf8; }
    void Text(const Key& key, const String& value) {
        Emit(key, Quoted(value.CStr(), size_t(value.Length())),
             JsonQuoteInstallerText(value.CStr(), size_t(value.Length()), utf8Texts_));
    }
    // A text of this machine (a path from the command line): UTF-8 in JSON.
    void LocalText(const Key& key, const std::string& value) {
        Emit(key, Quoted(value.data(), value.size()), JsonQuote(value));
    }
    void Number(const Key& key, int64_t value) {
        std::string text = std::to_string(value);
        Emit(key, text, text);
    }
    // The number of entries of a list whose entries follow as key[i]: in
    // JSON the list itself, empty or not.
    void Count(const Key& key, int64_t value) {
        if (json_) {
            Find(key)->kind = JsonNode::Array;
        } else {
            Number(key, value);
        }
    }
    // A list whose entries follow as key[i] without a count line: in JSON
    // the list, empty or not; nothing in the text.
    void List(const Key& key) {
        if (json_) Find(key)->kind = JsonNode::Array;
    }
    void Hex(const Key& key, uint64_t value) {
        char text[32];
        snprintf(text, sizeof(text), "0x%08llX", (unsigned long long)value);
        Emit(key, text, JsonQuote(text));
    }
    void Bool(const Key& key, bool value) { Emit(key, value ? "true" : "false", value ? "true" : "false"); }
    void Real(const Key& key, double value) {
        char text[40];
        snprintf(text, sizeof(text), "%.17g", value);
        Emit(key, text, isfinite(value) ? text : "null");
    }
    void Color(const Key& key, uint32 value) {
        char text[16];
        snprintf(text, sizeof(text), "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
        Emit(key, "\"" + std::string(text) + "\"", JsonQuote(text));
    }
    void Time(const Key& key, const TimeRecord& t) {
        char text[80];
        if (!t.HasDate()) {
            snprintf(text, sizeof(text), "none");
        } else if (!t.HasTime()) {
            snprintf(text, sizeof(text), "%04d-%02d-%02d", t.year, t.month, t.day);
        } else {
            snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                     t.second);
        }
        Emit(key, "\"" + std::string(text) + "\"", JsonQuote(text));
    }
    void Bytes(const Key& key, const void* data, size_t size) {
        std::string hex;
        char pair[3];
        for (size_t i = 0; i < size; ++i) {
            snprintf(pair, sizeof(pair), "%02x", static_cast<const byte*>(data)[i]);
            hex += pair;
        }
        Emit(key, "\"" + hex + "\"", JsonQuote(hex));
    }
    // A settings flag that is set: a "flags.NAME = true" line, in JSON an
    // entry of the section's "flagNames" list.
    void Flag(const std::string& name) {
        if (json_) {
            JsonNode* list = section_->Member("flagNames");
            JsonNode* entry = list->Element(int32(list->children.size()));
            entry->kind = JsonNode::Value;
            entry->value = JsonQuote(name);
        } else {
            Bool(Key("flags").Add(name), true);
        }
    }

    // To be called once, after the last field. A dump that stops earlier leaves no JSON at all
    // rather than half a document, whereas text lines already printed remain.
    void Finish() {
        if (!json_) return;
        root_.Write(out_, 0);
        fputc('\n', out_);
    }

private:
    // The listing's quoting: printable ASCII as it is (and, in a UTF-8
    // text, every well-formed character above ASCII), the rest escaped.
    std::string Quoted(const char* value, size_t size) const {
        std::string text = "\"";
        for (size_t i = 0; i < size; ++i) {
            unsigned char c = static_cast<unsigned char>(value[i]);
            if (c >= 0x80 && utf8Texts_) {
                int32 pos = int32(i);
                bool valid;
                DecodeUtf8(value, int32(size), pos, valid);
                if (valid) {
                    text.append(value + i, size_t(pos) - i);
                    i = size_t(pos) - 1;
                    continue;
                }
            }
            switch (c) {
                case '\\': text += "\\\\"; break;
                case '"': text += "\\\""; break;
                case '\r': text += "\\r"; break;
                case '\n': text += "\\n"; break;
                case '\t': text += "\\t"; break;
                default:
                    if (c < 0x20 || c >= 0x7F) {
                        char escape[8];
                        snprintf(escape, sizeof(escape), "\\x%02X", c);
                        text += escape;
                    } else {
                        text += char(c);
                    }
            }
        }
        return text + "\"";
    }

    JsonNode* Find(const Key& key) {
        JsonNode* node = section_;
        for (const Key::Part& part : key.parts) {
            if (part.index >= 0) {
                node = node->Element(part.index);
            } else {
                node = node->Member(part.installerText
                                        ? InstallerTextToUtf8(part.name.data(), part.name.size(), utf8Texts_)
                                        : part.name);
            }
        }
        return node;
    }

    // The one place where a field takes its final form. A key given twice makes two lines in the
    // text, but in JSON the later value replaces the earlier one at its first position.
    void Emit(const Key& key, const std::string& text, const std::string& json) {
        if (json_) {
            JsonNode* node = Find(key);
            node->kind = JsonNode::Value;
            node->value = json;
        } else {
            fprintf(out_, "%s = %s\n", key.Text().c_str(), text.c_str());
        }
    }

    FILE* out_;
    bool json_;
    bool utf8Texts_ = false;
    JsonNode root_;
    // Until the first Section call, fields go straight into the root. This can point into the
    // Printer itself, so the object must not be moved in that state.
    JsonNode* section_ = &root_;
};

void PrintSettings(Printer& p, const InstallerSettings& s) {
    p.Section("settings");
    p.Hex("flags", s.flags);
    uint64_t named = 0;
    for (const SettingsFlagName* f = kSettingsFlagNames; f->name; ++f) {
        named |= f->bit;
        if (s.flags & f->bit) p.Flag(f->name);
    }
    for (int bit = 0; bit < 64; ++bit) {
        if ((s.flags & ~named) & (1ull << bit)) p.Flag("bit" + std::to_string(bit));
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
    p.Count("licenseTexts", s.licenseTexts.Count());
    for (int32 i = 0; i < s.licenseTexts.Count(); ++i) p.Text(Indexed("licenseTexts", i), s.licenseTexts[i]);
    p.Count("readmeTexts", s.readmeTexts.Count());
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
    p.Count("deletionRules", s.deletionRules.Count());
    for (int32 i = 0; i < s.deletionRules.Count(); ++i) {
        const FileDeletion& r = s.deletionRules[i];
        p.Text(Indexed("deletionRules", i, "pattern"), r.pattern);
        p.Number(Indexed("deletionRules", i, "condition"), r.condition);
        p.Text(Indexed("deletionRules", i, "value"), r.value);
        p.Hex(Indexed("deletionRules", i, "flags"), r.flags);
    }
    p.Count("associations", s.associations.Count());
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
    p.Count("shortcuts", s.shortcuts.Count());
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
    p.Count("registryValues", s.registryValues.Count());
    for (int32 i = 0; i < s.registryValues.Count(); ++i) {
        const UninstallData& d = s.registryValues[i];
        p.Text(Indexed("registryValues", i, "path"), d.path);
        p.Number(Indexed("registryValues", i, "type"), d.type);
        p.Text(Indexed("registryValues", i, "data"), d.data);
    }
    p.Count("autoClose", s.autoClose.Count());
    for (int32 i = 0; i < s.autoClose.Count(); ++i) {
        const AutoCloseEntry& e = s.autoClose[i];
        p.Text(Indexed("autoClose", i, "windowClass"), e.windowClass);
        p.Text(Indexed("autoClose", i, "windowTitle"), e.windowTitle);
        p.Hex(Indexed("autoClose", i, "flags"), e.flags);
    }
    // The extension's records in their order: the tag, its name when it is
    // known here, the length of its bytes. A tag that is decoded here adds
    // its value as extension[i].value.
    int32 records = 0;
    int32 position = 0;
    ExtensionRecord record;
    while (s.extension.Next(position, record)) ++records;
    p.Count("extension", records);
    position = 0;
    for (int32 i = 0; s.extension.Next(position, record); ++i) {
        p.Number(Indexed("extension", i, "tag"), record.tag);
        if (const char* name = ExtensionTagName(record.tag)) p.Text(Indexed("extension", i, "name"), name);
        p.Number(Indexed("extension", i, "length"), record.size);
        ArchiveCodec codec;
        if (record.tag == uint16_t(ExtensionTag::ArchiveCodec) && DecodeArchiveCodec(record.data, record.size, codec)) {
            std::string value = "window " + std::to_string(codec.window) + ", " + ZstdLayoutName(codec.layout) +
                                ", level " + std::to_string(codec.level);
            p.Text(Indexed("extension", i, "value"), String(value.c_str()));
        } else if (record.tag == uint16_t(ExtensionTag::WizardSwitches)) {
            p.LocalText(Indexed("extension", i, "value"), WizardSwitchesText(s.wizardSwitches));
        }
    }

    p.Section("strings");
    const StringTable& t = s.strings;
    p.Count("languages", t.LanguageCount());
    for (int32 l = 0; l < t.LanguageCount(); ++l) p.Text(Indexed("languages", l), t.languageNames[l]);
    p.Number("defaultLanguage", s.currentLanguage);
    p.Number("strings", t.RowCount());
    for (int32 l = 0; l < t.LanguageCount(); ++l) {
        for (int32 row = 0; row < t.RowCount(); ++row) {
            const String* text = t.Find(StringRow(row), l);
            p.Text(Key("string").Add(t.languageNames[l].CStr(), true).Add(std::to_string(row)), text ? *text : String());
        }
    }
}

}  // namespace

std::string WizardSwitchesText(uint32_t switches) {
    std::string text;
    for (const SettingsFlagName* name = kWizardSwitchNames; name->name; ++name) {
        if (!text.empty()) text += ", ";
        text += std::string(name->name) + ((switches & name->bit) ? " = true" : " = false");
    }
    return text;
}

bool DumpInstaller(const std::string& path, bool json, FILE* out, std::string& error) {
    FileReader file;
    if (!file.Open(path)) {
        error = path + ": " + strerror(errno);
        return false;
    }
    const int64_t fileSize = file.Size();
    Printer p(out, json);
    p.Section("file");
    p.LocalText("path", path);
    p.Number("fileSize", fileSize);
    PeMachine machine;
    if (ReadPeMachine(path, machine, error) && machine.isPe) p.LocalText("architecture", MachineName(machine.machine));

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
    p.SetUtf8Texts(settings.Has(SettingsFlag::Utf8Texts));
    PrintSettings(p, settings);

    // How the archive's blocks are stored.
    const ArchiveCodec codec = ArchiveCodecOf(settings);
    p.Section("archive");
    p.Text("codec", ArchiveCodecName(codec.kind));
    if (codec.kind == ArchiveCodecKind::Zstd) {
        if (codec.level > 0) {
            p.Number("level", codec.level);
        } else {
            p.Text("level", "not recorded");
        }
        p.Number("window", codec.window);
        p.Text("layout", ZstdLayoutName(codec.layout));
    }

    String image = BuildUninstallerImage(file, fileSize, section, header, settings);
    p.Section("uninstaller");
    p.Number("uninstallerSize", image.Length());
    ExtensionRecord certificate;
    if (settings.extension.Find(ExtensionTag::UninstallerCertificate, certificate)) {
        p.Number("uninstallerCertificateSize", certificate.size);
    }

    VolumeHost volumes;
    LoadedArchive archive;
    std::string folder = DirectoryName(path);
    if (!LoadArchive(cursor, file, fileSize, section, header, settings, String(folder.c_str()), volumes, archive)) {
        error = "volume missing: " + volumes.requested;
        return false;
    }
    p.Section("files");
    p.List("file");
    ArchiveReader reader(archive, header, settings);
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
    p.Finish();
    return true;
}

}  // namespace lanthorn
