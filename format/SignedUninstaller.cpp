// Appending the uninstaller's certificate table (see SignedUninstaller.h).
#include "format/SignedUninstaller.h"

#include "core/LittleEndian.h"
#include "format/PayloadFormat.h"

namespace {

// The position of e_lfanew's PE header, or -1 when the image is too short
// to hold the optional header's magic behind it.
int64 PeHeaderPosition(const String& image) {
    if (image.Length() < kPeNewHeaderPointer + 4) return -1;
    const int64 pe = LoadLittle32(image.CStr() + kPeNewHeaderPointer);
    if (pe < kMinNewHeaderPointer || pe > kMaxNewHeaderPointer || pe + kPeOptionalHeader + 2 > image.Length()) {
        return -1;
    }
    return pe;
}

}  // namespace

int64 CertificateEntryPosition(const String& image) {
    const int64 pe = PeHeaderPosition(image);
    if (pe < 0) return -1;
    const int64 optional = pe + kPeOptionalHeader;
    const int32 directoriesOffset = PeDirectoriesOffset(LoadLittle16(image.CStr() + optional));
    if (directoriesOffset < 0) return -1;
    const int64 directories = optional + directoriesOffset;
    const int64 entry = directories + static_cast<int64>(kPeDirectoryEntrySize) * kPeCertificateDirectory;
    if (entry + kPeDirectoryEntrySize > image.Length()) return -1;
    if (LoadLittle32(image.CStr() + directories - kPeDirectoryCountSize) <= static_cast<uint32>(kPeCertificateDirectory)) {
        return -1;
    }
    return entry;
}

bool IsUninstallerCertificate(const char* data, int32 size) {
    return size > kWinCertificateHeadSize && LoadLittle32(data) == static_cast<uint32>(size) &&
           LoadLittle16(data + 4) == kWinCertificateRevision && LoadLittle16(data + 6) == kWinCertificatePkcsSignedData;
}

uint32 PeImageChecksum(const char* data, int32 size) {
    const byte* p = reinterpret_cast<const byte*>(data);
    uint32 sum = 0;
    for (int32 i = 0; i < size; i += 2) {
        sum += p[i] | (i + 1 < size ? p[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<uint32>(size);
}

bool AppendUninstallerCertificate(String& image, const char* certificate, int32 size) {
    // A certificate entry lies behind the checksum field, in the image.
    const int64 entry = CertificateEntryPosition(image);
    if (entry < 0 || !IsUninstallerCertificate(certificate, size)) return false;
    const int64 checksum = LoadLittle32(image.CStr() + kPeNewHeaderPointer) + kPeImageChecksum;
    const int64 start = (static_cast<int64>(image.Length()) + kCertificateTableAlignment - 1) /
                        kCertificateTableAlignment * kCertificateTableAlignment;
    if (start + size > String::ToEnd - 2) return false;
    static const char kZeros[kCertificateTableAlignment] = {};
    image.Append(kZeros, static_cast<int32>(start - image.Length()));
    image.Append(certificate, size);
    char* bytes = image.Data();
    StoreLittle32(bytes + entry, static_cast<uint32>(start));
    StoreLittle32(bytes + entry + 4, static_cast<uint32>(size));
    StoreLittle32(bytes + checksum, 0);
    StoreLittle32(bytes + checksum, PeImageChecksum(bytes, image.Length()));
    return true;
}
