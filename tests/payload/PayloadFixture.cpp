// Test inputs for the payload readers.
#include "PayloadFixture.h"

#include <string.h>

#include <memory>

#include "core/BlockCodec.h"
#include "core/TextEncoding.h"
#if defined(_WIN32)
#include "system/WideText.h"
#endif

namespace fixture {

void Cp1251ToUtf8(String& text) {
#if defined(_WIN32)
    SetSystemAnsiCodePage(1251);
    AnsiTextToUtf8(text);
    SetSystemAnsiCodePage(0);
#else
    String converted;
    for (int32 i = 0; i < text.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text.CharAt(i));
        AppendUtf8(converted, c >= 0xC0 ? 0x410 + (c - 0xC0) : c);
    }
    text = converted;
#endif
}

namespace {

// Carries the code from ThrowCorrupt up to the catch in CorruptCodeOf. Being a distinct type, it
// keeps that catch from swallowing unrelated exceptions.
struct CorruptThrown {
    int code;
};

void ThrowCorrupt(int code) { throw CorruptThrown{code}; }

// Rounds up by integer division, so alignment must not be 0: with 0x200, a value of 0x201 gives
// 0x400, 0x200 stays as it is and 0 stays 0.
uint32 Align(uint32 value, uint32 alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

// The installed handler throws, which unwinds out of the reader instead of ending the process. A
// reported code of 0 would look the same as a normal finish. The handler is reset to null
// afterwards, not to an earlier one, so calls must not be nested.
int CorruptCodeOf(const std::function<void()>& fn) {
    SetCorruptInstallerHandler(ThrowCorrupt);
    int code = 0;
    try {
        fn();
    } catch (const CorruptThrown& thrown) {
        code = thrown.code;
    }
    SetCorruptInstallerHandler(nullptr);
    return code;
}

std::string RawZstdFrame(const std::string& data) {
    // Magic, one segment with a 4-byte content size, then the blocks.
    std::string out = {'\x28', '\xB5', '\x2F', '\xFD', '\xA0'};
    for (int i = 0; i < 4; ++i) out += char(data.size() >> (8 * i));
    size_t position = 0;
    do {
        const size_t n = data.size() - position < (128u << 10) ? data.size() - position : (128u << 10);
        const uint32 header = uint32(n << 3) | (position + n == data.size() ? 1u : 0u);  // raw block
        for (int i = 0; i < 3; ++i) out += char(header >> (8 * i));
        out.append(data, position, n);
        position += n;
    } while (position < data.size());
    return out;
}

// Writes four fixed bytes, the plain size in little-endian order, then a bit stream. Five data
// bytes become runs of 4 and 1, taking 4 + 32 and 4 + 8 bits: 48 bits, or 6 bytes after the 8-byte
// start. Empty data yields just those 8 bytes.
std::string LiteralBlock(const std::string& data) {
    std::string out = {'\xA1', '\x2B', '\xC7', '\x9E'};
    for (int i = 0; i < 4; ++i) out += char(data.size() >> (8 * i));
    int used = 0;
    // Fills each byte from its lowest bit upwards and adds a zero byte whenever the previous one
    // is full, so unused bits at the end stay 0.
    auto bits = [&](uint32 value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used == 0) out += '\0';
            if ((value >> i) & 1) out.back() = char(out.back() | (1 << used));
            used = (used + 1) & 7;
        }
    };
    size_t position = 0;
    while (position < data.size()) {
        // A literal run of up to 4 bytes: count - 1 in a 2-bit field.
        size_t run = data.size() - position < 4 ? data.size() - position : 4;
        bits(0, 1);
        bits(0, 1);
        bits(uint32(run - 1), 2);
        for (size_t i = 0; i < run; ++i) bits(uint8_t(data[position + i]), 8);
        position += run;
    }
    return out;
}

InstallerSettings ValidSettings() {
    InstallerSettings s;
    s.flags = SettingsFlag::CreateUninstaller | SettingsFlag::AskInstallDirectory;
    s.taskbarText = "Example Setup";
    s.titleSize = 1.0;
    s.minimumMessageTime = 300;
    s.publisher = "Example Ltd";
    s.productName = "Example";
    s.productVersion = "1.0";
    // MakeInstaller builds volume names from this, so the first one is "setup2.ZUD".
    s.volumeBaseName = "setup";
    s.uninstallerFileName = "Uninstall.exe";
    s.topColor = 0x800000;
    s.bottomColor = 0;
    s.strings.languageNames.Append(String("English"));
    s.strings.Resize(14);
    *s.strings.Slot(StringRow::SetupTitle, 0) = "Example Setup";
    return s;
}

std::string StoredSettingsBlock(const InstallerSettings& settings, uint32& key) {
    String block = WriteSettingsBlock(settings);
    // The key must come from the plain block, before compression, because it serves both as the
    // checksum and as the scrambling key.
    key = PayloadChecksum(block.CStr(), block.Length());
    String stored = S(LiteralBlock(Std(block)));
    ScrambleWithKey(stored, key);
    return Std(stored);
}

// Overwrites bytes in place and never grows the string, so at + 4 must lie within it.
void Put32(std::string& bytes, size_t at, uint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}
void Put16(std::string& bytes, size_t at, uint32 value) {
    for (int i = 0; i < 2; ++i) bytes[at + i] = char(value >> (8 * i));
}
// Goes from the highest byte down; the uint8_t cast stops bytes of 0x80 and above from being
// sign-extended.
uint32 Get32(const std::string& bytes, size_t at) {
    uint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}
uint32 Get16(const std::string& bytes, size_t at) { return uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8); }

std::string MakePe(const std::vector<PeSection>& sections, const PeOptions& options) {
    const uint32 fileAlignment = 0x200, sectionAlignment = 0x1000;
    const uint32 pe = uint32(options.newHeaderPointer);
    const uint32 optionalSize = options.pe32Plus ? 0xF0 : 0xE0;
    // The section table follows the optional header: 0x80 + 0x18 + 0xE0 = 0x178 for a default
    // PE32. With four sections, headers end at 0x240 and are rounded up to 0x400.
    const uint32 table = pe + 0x18 + optionalSize;
    // Room for one more entry, as linkers leave it.
    const uint32 headers = Align(table + 40 * uint32(sections.size() + 1), fileAlignment);
    // Zero-filled, so any header field not set below reads as 0.
    std::string file(headers, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, pe);
    memcpy(&file[pe], "PE\0\0", 4);
    Put16(file, pe + 4, options.pe32Plus ? 0x8664 : 0x14C);
    Put16(file, pe + 6, uint32(sections.size()));
    Put16(file, pe + 0x14, optionalSize);
    Put16(file, pe + 0x16, 0x0102);
    const uint32 optional = pe + 0x18;
    Put16(file, optional, options.pe32Plus ? 0x20B : 0x10B);
    // These offsets hold for both formats, since the wider image base of PE32+ takes the place of
    // a field that only PE32 has. The directory count further on does move, by 16 bytes.
    Put32(file, optional + 32, sectionAlignment);
    Put32(file, optional + 36, fileAlignment);
    Put32(file, optional + 60, headers);
    Put32(file, optional + (options.pe32Plus ? 108 : 92), 16);

    uint32 virtualAddress = sectionAlignment;
    uint32 initialized = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const PeSection& section = sections[i];
        bool last = i + 1 == sections.size();
        uint32 rawSize = (last && options.exactLastSection) ? uint32(section.data.size())
                                                            : Align(uint32(section.data.size()), fileAlignment);
        uint32 virtualSize = section.virtualSize ? section.virtualSize : uint32(section.data.size());
        uint32 entry = table + 40 * uint32(i);
        // Longer names are cut to 8 bytes; shorter ones keep the zero padding already in the
        // header.
        memcpy(&file[entry], section.name.data(), section.name.size() < 8 ? section.name.size() : 8);
        Put32(file, entry + 8, virtualSize);
        Put32(file, entry + 12, virtualAddress);
        Put32(file, entry + 16, rawSize);
        // The current file size is this section's raw offset, so it must be read before the data
        // is appended.
        Put32(file, entry + 20, uint32(file.size()));
        Put32(file, entry + 36, 0x40000040);
        file += section.data;
        file.resize(file.size() + (rawSize - section.data.size()), '\0');
        // An empty section still takes one 0x1000 step, so no two sections share an address.
        virtualAddress += Align(virtualSize ? virtualSize : 1, sectionAlignment);
        initialized += rawSize;
    }
    Put32(file, optional + 8, initialized);
    Put32(file, optional + 56, virtualAddress);
    if (options.certificateSize) {
        // The certificate entry is the fifth 8-byte directory, hence + 32. It holds a file offset,
        // taken before trailing is appended so that it points at the start of trailing.
        uint32 directories = optional + (options.pe32Plus ? 112 : 96);
        Put32(file, directories + 32, uint32(file.size()));
        Put32(file, directories + 36, options.certificateSize);
    }
    file += options.trailing;
    return file;
}

// Needs at least one section, because count - 1 picks the table entry.
uint32 LastSectionRawOffset(const std::string& pe) {
    uint32 header = Get32(pe, 0x3C);
    uint32 count = Get16(pe, header + 6);
    uint32 table = header + 0x18 + Get16(pe, header + 0x14);
    return Get32(pe, table + 40 * (count - 1) + 20);
}

Installer MakeInstaller(const InstallerOptions& options) {
    Installer result;
    const InstallerSettings& s = options.settings;
    uint32 key = 0;
    std::string stored = StoredSettingsBlock(s, key);
    const std::string& archive = options.archive;
    // Must not exceed the archive size: substr stops at the end of the archive, but
    // sectionDataSize adds firstPart as given.
    size_t firstPart = options.firstPart < 0 ? archive.size() : size_t(options.firstPart);

    PayloadHeader& h = result.header;
    h.magic = kPayloadMagic;
    h.builderVersion = kBuilderVersion;
    h.settingsSize = int32(stored.size());
    h.settingsKey = key;
    h.fileCount = int32(options.fileSizes.size());
    for (int32 size : options.fileSizes) h.fileSizes.Append(size);
    h.archiveSize = int32(archive.size());
    h.archiveChecksum = PayloadChecksum(archive.data(), int64(archive.size()));
    // 36 fixed bytes plus 4 for each file size, so 44 for the two default files.
    const size_t headerSize = 36 + 4 * options.fileSizes.size();
    h.sectionDataSize = int32(headerSize + stored.size() + (s.archiveInFile ? 0 : firstPart));

    std::string sectionData = Std(WritePayloadHeader(h)) + stored;
    PeOptions pe = options.pe;
    pe.pe32Plus = options.pe32Plus || pe.pe32Plus;
    if (s.archiveInFile) {
        // Padding would otherwise come between the section data and the archive bytes that follow
        // it.
        pe.exactLastSection = true;
        pe.trailing = archive.substr(0, firstPart) + pe.trailing;
    } else {
        sectionData += archive.substr(0, firstPart);
    }
    // The payload section has to stay last, as LastSectionRawOffset looks up the final entry.
    std::vector<PeSection> sections = {
        {".text", std::string(300, '\x90')},
        {".rdata", "read-only data"},
        {".data", "data"},
        {".setup", sectionData},
    };
    result.file = MakePe(sections, pe);
    uint32 rawOffset = LastSectionRawOffset(result.file);
    // The checksum stops where the payload section starts, so writing it into the payload header
    // afterwards does not change the bytes it covers.
    result.stubChecksum = PayloadChecksum(result.file.data() + kStubChecksumStart, rawOffset - kStubChecksumStart);
    Put32(result.file, rawOffset + kHeaderStubChecksum, result.stubChecksum);
    h.stubChecksum = result.stubChecksum;

    // With the 35-byte default archive, firstPart 10 and volumeSize 10, the remaining 25 bytes go
    // into setup2.ZUD, setup3.ZUD and setup4.ZUD as 10, 10 and 5.
    size_t position = firstPart;
    int32 volume = 2;
    uint32 number = uint32(s.firstVolumeNumber);
    while (position < archive.size() && options.volumeSize > 0) {
        size_t piece = archive.size() - position < size_t(options.volumeSize) ? archive.size() - position
                                                                              : size_t(options.volumeSize);
        std::string contents(4, '\0');
        // This 4-byte number comes on top of volumeSize, and counts from firstVolumeNumber
        // independently of the number in the name.
        Put32(contents, 0, number++);
        contents += archive.substr(position, piece);
        result.volumes[Std(s.volumeBaseName) + std::to_string(volume++) + ".ZUD"] = contents;
        position += piece;
    }
    return result;
}

bool ScriptedHost::AskOkCancel(const String& text, const String&) {
    asked.push_back(Std(text));
    if (okCancelAnswers.empty()) return true;
    bool answer = okCancelAnswers.front();
    okCancelAnswers.erase(okCancelAnswers.begin());
    return answer;
}

bool ScriptedHost::AskYesNo(const String&, const String&) {
    if (yesNoAnswers.empty()) return false;
    bool answer = yesNoAnswers.front();
    yesNoAnswers.erase(yesNoAnswers.begin());
    return answer;
}

// Records the full path even when the lookup fails, then matches only the part after the last
// slash or backslash. The host owns the returned reader, which lasts until CloseVolume or the next
// successful open. On a miss, size is left untouched.
DataReader* ScriptedHost::OpenVolume(const String& path, int64& size) {
    std::string name = Std(path);
    opened.push_back(name);
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    auto found = volumes.find(name);
    if (found == volumes.end()) return nullptr;
    open_.reset(new StringReader(found->second));
    size = int64(found->second.size());
    return open_.get();
}

// One cursor passes from the header to the settings, in the order MakeInstaller lays them out.
// Since out is filled step by step, results of earlier steps remain if a later one throws.
void ReadThrough(const std::string& file, ReadInstaller& out, SettingsHost host) {
    StringReader reader(file);
    out.section = LocatePayload(reader, int64(file.size()));
    out.sectionBytes = ReadSectionFromFile(reader, int64(file.size()), out.section);
    out.cursor.Reset(out.sectionBytes.CStr(), out.sectionBytes.Length());
    out.header = ReadPayloadHeader(out.cursor);
    String block = LoadSettingsBlock(out.cursor, out.header);
    host.installerFileSize = int64(file.size());
    ReadInstallerSettings(block, out.header, host, out.settings);
}

}  // namespace fixture
