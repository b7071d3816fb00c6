// Numbers stored lowest byte first, read from and written to raw bytes:
// the one set of helpers for the payload, the compressed blocks, the volume
// files and the headers of the executable, on the installer's side and the
// builder's alike. The caller has checked that the bytes are there; the
// helpers do no bounds checks and do not care for alignment.
#pragma once

#include "core/Platform.h"

inline uint16_t LoadLittle16(const void* at) {
    const byte* p = static_cast<const byte*>(at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32 LoadLittle32(const void* at) {
    const byte* p = static_cast<const byte*>(at);
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

inline uint64 LoadLittle64(const void* at) {
    const byte* p = static_cast<const byte*>(at);
    return uint64(LoadLittle32(p)) | (uint64(LoadLittle32(p + 4)) << 32);
}

inline void StoreLittle16(void* at, uint32 value) {
    byte* p = static_cast<byte*>(at);
    p[0] = byte(value);
    p[1] = byte(value >> 8);
}

inline void StoreLittle32(void* at, uint32 value) {
    byte* p = static_cast<byte*>(at);
    p[0] = byte(value);
    p[1] = byte(value >> 8);
    p[2] = byte(value >> 16);
    p[3] = byte(value >> 24);
}

inline void StoreLittle64(void* at, uint64 value) {
    byte* p = static_cast<byte*>(at);
    StoreLittle32(p, static_cast<uint32>(value));
    StoreLittle32(p + 4, static_cast<uint32>(value >> 32));
}
