// How the archive's blocks are stored: as they are, as blocks of the classic
// codec (core/BlockCodec), or as zstd frames (core/ZstdDecoder). The settings
// name the codec (CompressedArchive, and ZstdArchive for zstd); a zstd
// archive also has a window and a layout:
//
// - window: the decoder's memory, a power of two (8 MiB unless the project
//   asks for more). No block's frame reaches further back than its own
//   bytes and the history before them, which together are at most a window.
// - layout: chained (each block's frame is compressed against the history:
//   the decoded bytes right before it, as many as the block holds itself
//   and the window leaves room for) or independent (each frame stands
//   alone; a block can be decoded without the one before). The history is
//   no longer than its block so that building costs the same for any block
//   size: the compressor indexes each block's history again.
//
// Both sides work the history out with HistoryOf, the builder as it
// compresses and the reader as it keeps decoded bytes back. The window, the
// layout and the level travel in the settings extension (tag ArchiveCodec);
// a zstd archive without that record has the defaults.
#pragma once

#include "core/Platform.h"
#include "core/String.h"
#include "format/InstallerSettings.h"

enum class ArchiveCodecKind : byte { Stored, Classic, Zstd };
enum class ZstdLayout : byte { Chained = 0, Independent = 1 };

const int64 kDefaultZstdWindow = int64(8) << 20;
const int64 kMinZstdWindow = int64(1) << 20;
const int64 kMaxZstdWindow = int64(128) << 20;

struct ArchiveCodec {
    ArchiveCodecKind kind = ArchiveCodecKind::Stored;
    int64 window = kDefaultZstdWindow;
    ZstdLayout layout = ZstdLayout::Chained;
    // The level the builder compressed with, for --dump and verify; 0 when
    // it is not recorded.
    int32 level = 0;

    // The history of a block of `decoded` bytes that follows `before` bytes
    // of the decoded stream.
    int64 HistoryOf(int64 decoded, int64 before) const {
        if (kind != ArchiveCodecKind::Zstd || layout != ZstdLayout::Chained || decoded >= window) return 0;
        int64 history = window - decoded < decoded ? window - decoded : decoded;
        return history < before ? history : before;
    }
};

// The codec of an archive with these settings (whose extension record, if
// any, has been found sound while they were read).
ArchiveCodec ArchiveCodecOf(const InstallerSettings& settings);

// The record of the settings extension, and back; false when its bytes are
// not of that form (damaged settings).
const int32 kArchiveCodecRecordSize = 6;
String EncodeArchiveCodec(const ArchiveCodec& codec);
bool DecodeArchiveCodec(const char* data, int32 size, ArchiveCodec& codec);

// Their names, as project files, --dump and verify give them.
const char* ArchiveCodecName(ArchiveCodecKind kind);
const char* ZstdLayoutName(ZstdLayout layout);
