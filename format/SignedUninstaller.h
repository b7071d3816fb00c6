// The signed uninstaller. A signed installer carries, in its settings
// extension (ExtensionTag::UninstallerCertificate), the certificate table
// that osslsigncode made when the builder signed the uninstaller image (the
// installer without its payload, its own certificate and its checksum; see
// BuildUninstallerImage). The installer writes the uninstaller as
// osslsigncode wrote that signed file, so its signature holds:
//
//   the image, zeros up to a multiple of 8 bytes, the certificate table;
//   data directory 4 (the certificate table) naming the table's offset and
//   size; the PE checksum computed over the result.
//
// The builder makes the same file through the same function and compares it
// with osslsigncode's output before it writes the installer.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

// WIN_CERTIFICATE: a 32-bit length (of the whole entry, this head
// included), a 16-bit revision and a 16-bit type, then the PKCS#7
// signature. The record holds exactly one such entry.
const int32 kWinCertificateHeadSize = 8;
const uint32 kWinCertificateRevision = 0x0200;
const uint32 kWinCertificatePkcsSignedData = 0x0002;
// The certificate table starts on a multiple of this many bytes.
const int32 kCertificateTableAlignment = 8;

// The file position of the certificate directory entry (offset and size) in
// the PE headers at the start of `image`; -1 when the headers have none.
int64 CertificateEntryPosition(const String& image);

// Whether `size` bytes are one sound WIN_CERTIFICATE of the signed-data
// type whose length is `size`.
bool IsUninstallerCertificate(const char* data, int32 size);

// The PE image checksum of a file whose checksum field holds zero: its
// 16-bit words added with their carries folded back, plus its length.
uint32 PeImageChecksum(const char* data, int32 size);

// Turns the uninstaller image into the signed uninstaller (above). False,
// and the image unchanged, when the certificate is not sound, the image's
// headers have no certificate entry, or the result would be too large.
bool AppendUninstallerCertificate(String& image, const char* certificate, int32 size);
