// The archive's codec, from the settings.
#include "format/ArchiveCodec.h"

ArchiveCodec ArchiveCodecOf(const InstallerSettings& settings) {
    ArchiveCodec codec;
    if (!settings.Has(SettingsFlag::CompressedArchive)) return codec;
    codec.kind = settings.Has(SettingsFlag::ZstdArchive) ? ArchiveCodecKind::Zstd : ArchiveCodecKind::Classic;
    return codec;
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
