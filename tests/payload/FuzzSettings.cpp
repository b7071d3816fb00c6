// Fuzz target for the settings reader: whatever the block holds, reading it
// ends either with settings or with a numbered corrupt code, never with a
// crash, a hang or a read outside the block. The first byte chooses whether
// the rest is the plain block or the stored one (scrambled and compressed,
// key in the next four bytes). Texts of the table that was read are then
// looked up and formatted with arguments, and the records of the extension
// (when the flag announces one) walked and looked up by tag, every byte
// read; the uninstaller's certificate record is appended to a small image.
// Bits 3 and 4 of the first byte set or clear the flag Utf8Texts of the
// block: without it every text goes through a converter (Latin-1 to UTF-8
// here), after which every text of the table is UTF-8.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/BlockCodec.h"
#include "core/TextEncoding.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/SignedUninstaller.h"

namespace {

struct Corrupt {
    int code;
};

void Throw(int code) { throw Corrupt{code}; }

String Folder() { return "C:\\Program Files (x86)"; }
String Windows() { return "C:\\Windows"; }
bool Absolute(String& path, const String& base) {
    if (path.StartsWith("\\\\") || (path.Length() >= 3 && path.CharAt(1) == ':')) return false;
    path = base + "\\" + path;
    return true;
}
void Expand(String& text) { text.ReplaceAll("%WinDir%", "C:\\Windows", true); }
bool Switch() { return true; }
void Window(const InstallerSettings&) {}
void Latin1ToUtf8(String& text) {
    String converted;
    for (int32 i = 0; i < text.Length(); ++i) AppendUtf8(converted, static_cast<unsigned char>(text.CharAt(i)));
    text = converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    SetCorruptInstallerHandler(Throw);
    const bool stored = data[0] & 1;
    String block(reinterpret_cast<const char*>(data + 1), static_cast<int32>(size - 1));
    PayloadHeader header;
    if (stored) {
        if (block.Length() < 4) return 0;
        uint32 key = uint32(data[1]) | (uint32(data[2]) << 8) | (uint32(data[3]) << 16) | (uint32(data[4]) << 24);
        block.Erase(0, 4);
        ScrambleWithKey(block, key);
        // The decoder sizes its output to the declared size before decoding;
        // huge declared sizes only measure the allocator.
        if (block.Length() >= 8 && static_cast<uint32>(block.Int32At(4)) > (16u << 20)) return 0;
        if (!BlockCodec::Decompress(block)) return 0;
    }
    if (block.Length() >= 1 && (data[0] & 8)) block.Data()[0] |= 8;
    if (block.Length() >= 1 && (data[0] & 16)) block.Data()[0] &= ~8;
    header.settingsKey = PayloadChecksum(block.CStr(), block.Length());
    SettingsHost host;
    host.installerFileSize = 1 << 20;
    host.productNameOption = (data[0] & 2) ? "Option %s" : "";
    host.keepStoredValues = (data[0] & 4) != 0;
    host.createBackgroundWindow = Window;
    host.disableWow64Redirection = Switch;
    host.commonFilesFolder = Folder;
    host.programFilesFolder = Folder;
    host.windowsFolder = Windows;
    host.expandFolderVariables = Expand;
    host.makeAbsolute = Absolute;
    host.storedTextToUtf8 = Latin1ToUtf8;
    InstallerSettings settings;
    try {
        ReadInstallerSettings(block, header, host, settings);
    } catch (const Corrupt&) {
        SetCorruptInstallerHandler(nullptr);
        return 0;
    }
    SetCorruptInstallerHandler(nullptr);
    const bool converted = !settings.Has(SettingsFlag::Utf8Texts);
    if ((settings.storedTextToUtf8 == Latin1ToUtf8) != converted) __builtin_trap();
    if (converted) {
        for (int32 row = 0; row < settings.strings.RowCount() && row < 200; ++row) {
            for (int32 l = 0; l < settings.strings.LanguageCount(); ++l) {
                const String* text = settings.strings.Find(StringRow(row), l);
                if (text && !IsValidUtf8(*text)) __builtin_trap();
            }
        }
        if (!IsValidUtf8(settings.productName) || !IsValidUtf8(settings.firewallList)) __builtin_trap();
    }
    for (int32 row = 0; row < settings.strings.RowCount() && row < 200; ++row) {
        LookUpString(settings, StringRow(row));
        TextArg args[] = {TextArg(row), TextArg('C'), TextArg("text"), TextArg(1.5)};
        FormatStringArgs(settings, StringRow(row), args, 4);
    }
    volatile uint32 sum = 0;
    ExtensionRecord record;
    int32 position = 0;
    while (settings.extension.Next(position, record)) {
        for (int32 i = 0; i < record.size; ++i) sum = sum + byte(record.data[i]);
    }
    for (uint32 tag = 0; tag <= 4; ++tag) {
        if (settings.extension.Find(ExtensionTag(tag), record) && record.size > 0) {
            sum = sum + byte(record.data[record.size - 1]);
        }
    }
    // The uninstaller's certificate record, appended to a small PE32+ image
    // as the installer appends it: refused, or the image grows by exactly
    // the table and its padding.
    if (settings.extension.Find(ExtensionTag::UninstallerCertificate, record)) {
        String image;
        image.SetLength(0x1F9);
        memset(image.Data(), 0, 0x1F9);
        memcpy(image.Data(), "MZ", 2);
        image.Data()[0x3C] = 0x40;
        memcpy(image.Data() + 0x40, "PE\0\0", 4);
        image.Data()[0x58] = 0x0B;
        image.Data()[0x59] = 0x02;
        image.Data()[0x58 + 108] = 16;
        if (AppendUninstallerCertificate(image, record.data, record.size) && image.Length() != 0x200 + record.size) {
            __builtin_trap();
        }
    }
    return 0;
}
