// The archive's codec, from the settings.
#include "format/ArchiveCodec.h"

#include "core/LittleEndian.h"

// Turns the settings' flags into the codec that block reading follows, and packs a zstd codec's
// window, layout and level into a six-byte record and back; without the CompressedArchive flag the
// ZstdArchive flag has no effect.
ArchiveCodec ArchiveCodecOf(const InstallerSettings& settings) {
    ArchiveCodec codec;
    if (!settings.Has(SettingsFlag::CompressedArchive)) return codec;
    if (!settings.Has(SettingsFlag::ZstdArchive)) {
        codec.kind = ArchiveCodecKind::Classic;
        return codec;
    }
    codec.kind = ArchiveCodecKind::Zstd;
    ExtensionRecord record;
    // Without a record, codec keeps its default window, layout and level.
    if (settings.extension.Find(ExtensionTag::ArchiveCodec, record)) DecodeArchiveCodec(record.data, record.size, codec);
    return codec;
}

String EncodeArchiveCodec(const ArchiveCodec& codec) {
    char bytes[kArchiveCodecRecordSize];
    StoreLittle32(bytes, static_cast<uint32>(codec.window));
    bytes[4] = static_cast<char>(codec.layout);
    // One byte holds the level: 19 is kept, while 256 or -5 becomes 0, which means not recorded.
    bytes[5] = static_cast<char>(codec.level > 0 && codec.level < 256 ? codec.level : 0);
    return String(bytes, kArchiveCodecRecordSize);
}

bool DecodeArchiveCodec(const char* data, int32 size, ArchiveCodec& codec) {
    if (size != kArchiveCodecRecordSize) return false;
    const int64 window = LoadLittle32(data);
    const byte layout = static_cast<byte>(data[4]);
    // A power of two shares no bit with its predecessor: 0x800000 & 0x7FFFFF is 0. codec is
    // written only after every check, so a refused record leaves it unchanged.
    if (window < kMinZstdWindow || window > kMaxZstdWindow || (window & (window - 1)) != 0 || layout > 1) return false;
    codec.window = window;
    codec.layout = static_cast<ZstdLayout>(layout);
    codec.level = static_cast<byte>(data[5]);
    return true;
}

const char* ArchiveCodecName(ArchiveCodecKind kind) {
    switch (kind) {
    case ArchiveCodecKind::Classic:
        return "classic";
    case ArchiveCodecKind::Zstd:
        return "zstd";
    default:
        return "stored";
    }
}

const char* ZstdLayoutName(ZstdLayout layout) { return layout == ZstdLayout::Independent ? "independent" : "chained"; }
