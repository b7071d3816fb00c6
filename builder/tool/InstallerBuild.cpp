// Building an installer.
#include "builder/tool/InstallerBuild.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "builder/encoder/BlockEncoder.h"
#include "builder/tool/ArchiveStream.h"
#include "builder/tool/FileSystem.h"
#include "builder/tool/InstallerFile.h"
#include "builder/tool/PeStub.h"
#include "core/BlockCodec.h"
#include "core/LittleEndian.h"
#include "core/Sha256.h"
#include "format/ArchiveCodec.h"
#include "format/PasswordHash.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"
#include "format/PayloadWriter.h"
#include "format/SignedUninstaller.h"

namespace lanthorn {

namespace {

// The classic codec's level for the settings block of an archive in
// another codec.
const int kSettingsLevel = 9;

// Compression progress on a terminal.
struct Compression {
    bool show = false;
    int64_t total = 0;
    int64_t done = 0;
    int shown = -1;

    void Advance(int64_t bytes) {
        done += bytes;
        if (!show || total <= 0) return;
        int percent = int(done * 100 / total);
        if (percent == shown) return;
        shown = percent;
        fprintf(stderr, "\rlanthorn-build: compressing %3d%% (%.1f of %.1f MiB)", percent, done / 1048576.0,
                total / 1048576.0);
        if (done >= total) fputc('\n', stderr);
        fflush(stderr);
    }
};

// The ArchiveWriter's blocks go to the stream.
struct BlockSinkContext {
    ArchiveStream* stream;
};

void SendBlock(String& plain, void* context) { static_cast<BlockSinkContext*>(context)->stream->Add(plain); }

// Adds one file to the archive as one unit, its content read in pieces.
bool AddFileUnit(ArchiveWriter& writer, const ProjectFile& file, int64_t size, std::string& error) {
    int fd = open(file.sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = file.sourcePath + ": " + strerror(errno);
        return false;
    }
    String head = EncodeFileUnitHead(file.record, int32(size));
    writer.BeginUnit();
    writer.AddBytes(head.CStr(), head.Length());
    PayloadChecksummer checksum;
    std::vector<char> buffer(size_t(std::min<int64_t>(std::max<int64_t>(size, 1), 1 << 20)));
    int64_t left = size;
    bool ok = true;
    for (;;) {
        // One byte more than expected tells a file that grew.
        size_t want = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
        if (want == 0) want = 1;
        char extra;
        ssize_t n = read(fd, left > 0 ? buffer.data() : &extra, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = file.sourcePath + ": " + strerror(errno);
            ok = false;
            break;
        }
        if (n == 0 && left == 0) break;
        if (n == 0 || left == 0) {
            error = file.sourcePath + ": changed while the installer was being built";
            ok = false;
            break;
        }
        checksum.Update(buffer.data(), n);
        writer.AddBytes(buffer.data(), int32(n));
        left -= n;
    }
    close(fd);
    if (!ok) return false;
    String tail = EncodeFileUnitTail(file.record, checksum.Finish());
    writer.AddBytes(tail.CStr(), tail.Length());
    return true;
}

std::string Std(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// A salt that is fixed for a product, so that the same project gives the
// same installer.
std::string ProductSalt(const InstallerSettings& s) {
    std::string text = "Lanthorn password salt";
    text += '\0';
    text += s.productName.CStr();
    text += '\0';
    text += s.productVersion.CStr();
    text += '\0';
    text += s.publisher.CStr();
    byte digest[Sha256::DigestSize];
    Sha256::Digest(text.data(), text.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

// The uninstaller of a signed installer is signed too. The installer makes
// its uninstaller image from its own file (BuildUninstallerImage); that
// image does not depend on the payload, so it is made here from the stub
// with an empty payload section, by the same code. osslsigncode signs it
// with the project's [sign] settings; its certificate table goes into the
// settings, from which the installer makes the same signed file again
// (checked in CheckSignedUninstaller once the installer is written).
// `tailPadding` zero bytes follow the image: osslsigncode pads the
// installer to 8 bytes before its own certificate, and after an archive
// kept behind the section those bytes stay in the installer's tail, which
// the image keeps.
bool SignUninstaller(const PeStub& stub, const InstallerSettings& settings, int32 tailPadding,
                     const std::string& outputPath, const SignOptions& sign, std::string& signedBytes,
                     String& certificate, std::string& error) {
    PeStub probe = stub;
    if (!probe.AddPayloadSection(1, error)) return false;
    const std::string& bytes = probe.bytes();
    String image;
    bool made = ReadLikeTheInstaller(
        [&] {
            MemoryStream file(String(bytes.data(), int32(bytes.size())));
            const int64 size = int64(bytes.size());
            PayloadSection section = LocatePayload(file, size);
            PayloadHeader header;
            header.stubChecksum = PayloadChecksum(bytes.data() + kStubChecksumStart, size - kStubChecksumStart);
            image = BuildUninstallerImage(file, size, section, header, settings);
        },
        error);
    if (!made) {
        error = "internal error: no uninstaller image: " + error;
        return false;
    }
    image.Append(std::string(size_t(tailPadding), '\0').data(), tailPadding);

    OutputFile file(outputPath + ".uninstaller");
    if (!file.Write(image.CStr(), size_t(image.Length()), error) || !file.Close(error) ||
        !SignFile(file.temporaryPath(), sign, error) || !ReadWholeFile(file.temporaryPath(), signedBytes, error)) {
        return false;
    }
    // osslsigncode ends the file with the certificate table, on 8 bytes.
    const String signedImage(signedBytes.data(), int32(signedBytes.size()));
    const int64 entry = CertificateEntryPosition(signedImage);
    const uint32 start = entry < 0 ? 0 : LoadLittle32(signedImage.CStr() + entry);
    const uint32 size = entry < 0 ? 0 : LoadLittle32(signedImage.CStr() + entry + 4);
    const int64 expectedStart = (int64(image.Length()) + kCertificateTableAlignment - 1) / kCertificateTableAlignment *
                                kCertificateTableAlignment;
    if (start != expectedStart || uint64_t(start) + size != signedBytes.size() ||
        !IsUninstallerCertificate(signedBytes.data() + start, int32(size))) {
        error = "sign: osslsigncode did not end the signed uninstaller with one certificate table at offset " +
                std::to_string(expectedStart);
        return false;
    }
    certificate = String(signedBytes.data() + start, int32(size));
    return true;
}

// The signed installer at `path` must make exactly the signed uninstaller
// that osslsigncode wrote: the installer's own code reads it back.
bool CheckSignedUninstaller(const std::string& path, const std::string& signedBytes, std::string& error) {
    String uninstaller;
    if (!ReadUninstaller(path, uninstaller, error)) {
        error = "internal error: the signed installer does not read back: " + error;
        return false;
    }
    const std::string made(uninstaller.CStr(), size_t(uninstaller.Length()));
    if (made == signedBytes) return true;
    size_t at = 0;
    while (at < made.size() && at < signedBytes.size() && made[at] == signedBytes[at]) ++at;
    error = "the uninstaller the installer would write (" + std::to_string(made.size()) +
            " bytes) differs from the one osslsigncode signed (" + std::to_string(signedBytes.size()) +
            " bytes) from byte " + std::to_string(at) + " on; the installer was not written";
    return false;
}

}  // namespace

std::vector<std::string> DefaultStubPaths(Architecture architecture) {
    const std::string folder = ProgramFolder();
    const std::string name = ArchitectureName(architecture);
    return {JoinPath(folder, "../share/lanthorn/lanthorn-stub-" + name + ".exe"),
            JoinPath(folder, architecture == Architecture::X86 ? "../win32/lanthorn-stub.exe"
                                                               : "../win64/lanthorn-stub.exe")};
}

bool BuildInstaller(const BuildOptions& options, BuildResult& result, std::string& error) {
    Project project;
    if (!LoadProject(options.projectPath, project, error)) return false;
    InstallerSettings& settings = project.settings;

    result.outputPath = options.outputPath;
    if (result.outputPath.empty()) {
        result.outputPath = project.output.empty() ? "setup.exe" : JoinPath(project.folder, project.output);
    }
    if (!project.volumeNameGiven) settings.volumeBaseName = StemName(result.outputPath).c_str();
    if (settings.volumeBaseName.IsEmpty()) settings.volumeBaseName = "setup";

    const char* architecture = ArchitectureName(project.architecture);
    std::string stubPath = options.stubPath;
    if (stubPath.empty()) {
        const std::vector<std::string> candidates = DefaultStubPaths(project.architecture);
        for (const std::string& candidate : candidates) {
            if (IsRegularFile(candidate)) {
                stubPath = candidate;
                break;
            }
        }
        if (stubPath.empty()) {
            error = std::string("no ") + architecture + " installer program at " + candidates[0] + " or " +
                    candidates[1] + " (build it with 'make " +
                    (project.architecture == Architecture::X86 ? "win32" : "win64") +
                    "', or name one with --stub STUB.exe)";
            return false;
        }
    }
    PeStub stub;
    if (!stub.Load(stubPath, error)) return false;
    if (stub.machine() != MachineOf(project.architecture)) {
        error = stubPath + " is an installer program for " + MachineName(stub.machine()) + "; the project asks for " +
                architecture + " (install.architecture = \"" + architecture + "\")";
        return false;
    }

    // The archive: one unit per file, cut into blocks, encoded and written
    // to a scratch file beside the installer as the blocks fill.
    Compression compression;
    compression.show = options.progress && isatty(2);
    int64_t total = 0;
    std::vector<int64_t> sizes;
    sizes.reserve(project.files.size());
    for (const ProjectFile& file : project.files) {
        int64_t size = 0;
        if (!FileSize(file.sourcePath, size, error)) return false;
        if (size > kMaxFileSize) {
            error = file.sourcePath + ": larger than 1 GiB, the most one file of an installer can hold";
            return false;
        }
        sizes.push_back(size);
        total += size + 256 + file.record.name.Length();
    }
    // The files may add up to more than 2 GiB as long as the compressed
    // archive stays within it (checked once it is written); stored
    // uncompressed, they are refused before any work.
    if (!project.compress && total > 0x7F000000) {
        error = "the product's files add up to more than 2 GiB, the most one uncompressed installer can hold";
        return false;
    }
    compression.total = total;
    compression.show = compression.show && total > (8 << 20);

    ScratchFile archive;
    if (!archive.Open(result.outputPath, error)) return false;
    ArchiveStream::Options streamOptions;
    streamOptions.codec = project.codec;
    streamOptions.level = project.level;
    streamOptions.threads = options.threads;
    streamOptions.blockSize = project.blockSize;
    streamOptions.digest = project.volumeSize > 0;
    PayloadHeader header;
    byte digest[Sha256::DigestSize] = {};
    {
        ArchiveStream stream(archive, streamOptions, [&](int64_t bytes) { compression.Advance(bytes); });
        BlockSinkContext sink{&stream};
        ArchiveWriter writer(project.blockSize, SendBlock, &sink);
        for (size_t i = 0; i < project.files.size(); ++i) {
            ProjectFile& file = project.files[i];
            if (file.timeFromSource && !FileTime(file.sourcePath, file.record.time, error)) return false;
            if (!AddFileUnit(writer, file, sizes[i], error)) return false;
            header.fileSizes.Append(int32(sizes[i]));
        }
        writer.Finish();
        if (!stream.Finish(error)) return false;
        result.archiveSize = stream.Size();
        header.archiveChecksum = stream.Checksum();
        if (project.volumeSize > 0) memcpy(digest, stream.Digest(), sizeof(digest));
    }
    const int64_t archiveSize = result.archiveSize;
    if (archiveSize > 0x7FFFFFFF) {
        error = "the archive is larger than 2 GiB, the most one installer can hold";
        return false;
    }

    // Settings that depend on the archive and the password.
    if (project.volumeSize > 0) {
        settings.SetArchiveDigest(digest);
        if (!project.firstVolumeNumberGiven) {
            settings.firstVolumeNumber = int32(LoadLittle32(digest) & 0x7FFFFFFF);
        }
    }
    if (!project.password.empty()) {
        std::string salt = project.passwordSalt.empty() ? ProductSalt(settings) : project.passwordSalt;
        settings.password = MakePasswordHash(String(project.password.data(), int32(project.password.size())),
                                             reinterpret_cast<const byte*>(salt.data()), int32(salt.size()),
                                             project.passwordIterations);
    }

    if (project.codec.kind == ArchiveCodecKind::Zstd) {
        settings.extension.Add(ExtensionTag::ArchiveCodec, EncodeArchiveCodec(project.codec));
    }

    std::string signedUninstaller;
    if (project.sign.enabled && settings.Has(SettingsFlag::CreateUninstaller)) {
        // Signed, the archive has no volumes: all of it ends the installer
        // when it lies behind the section.
        const int32 tailPadding =
            settings.archiveInFile ? int32((kCertificateTableAlignment - archiveSize % kCertificateTableAlignment) %
                                           kCertificateTableAlignment)
                                   : 0;
        String certificate;
        if (!SignUninstaller(stub, settings, tailPadding, result.outputPath, project.sign, signedUninstaller,
                             certificate, error)) {
            return false;
        }
        settings.extension.Add(ExtensionTag::UninstallerCertificate, certificate);
    }

    // The settings block: written, compressed (always by the classic codec:
    // the installer reads it before it knows the archive's), scrambled with
    // its checksum.
    String plain = WriteSettingsBlock(settings);
    header.settingsKey = PayloadChecksum(plain.CStr(), plain.Length());
    EncoderOptions encoderOptions;
    encoderOptions.level = project.codec.kind == ArchiveCodecKind::Classic ? project.level : kSettingsLevel;
    std::vector<uint8_t> packed =
        EncodeBlock(reinterpret_cast<const uint8_t*>(plain.CStr()), size_t(plain.Length()), encoderOptions);
    String stored(reinterpret_cast<const char*>(packed.data()), int32(packed.size()));
    {
        // The encoder's output must read back as the block it was given.
        String check = stored;
        if (!BlockCodec::Decompress(check) || !(check == plain)) {
            error = "internal error: the compressed settings do not read back";
            return false;
        }
    }
    ScrambleWithKey(stored, header.settingsKey);

    const int64_t headerSize = kHeaderFileSizes + 4 * int64_t(header.fileSizes.Count());
    const uint32_t unit = stub.SectionUnit();
    if (settings.archiveInFile) {
        // The archive starts right behind the section's raw data, so the
        // running installer does not map any of it: pad the settings block
        // (the decoder ignores bytes behind its data).
        int64_t end = headerSize + stored.Length();
        int64_t padded = (end + unit - 1) / unit * unit;
        std::string zeros(size_t(padded - end), '\0');
        stored.Append(zeros.data(), int32(zeros.size()));
    }
    if (stored.Length() > kMaxSettingsSize) {
        error = "the settings block is larger than 50 MiB";
        return false;
    }

    header.magic = kPayloadMagic;
    header.builderVersion = kBuilderVersion;
    header.settingsSize = stored.Length();
    header.fileCount = header.fileSizes.Count();
    header.archiveSize = int32(archiveSize);
    const int64_t archiveOffset = header.ArchiveOffset();

    // How much of the archive stays in the installer.
    const int64_t rawOffset = stub.PlannedRawOffset();
    int64_t firstPart = archiveSize;
    if (project.volumeSize > 0) {
        int64_t room = settings.archiveInFile ? project.volumeSize - rawOffset - archiveOffset
                                              : (project.volumeSize - rawOffset) / unit * unit - archiveOffset;
        if (room < 0) {
            error = "archive.volume_size is too small: the installer without its archive already needs " +
                    std::to_string(rawOffset + (archiveOffset + unit - 1) / unit * unit) + " bytes";
            return false;
        }
        if (firstPart > room) firstPart = room;
    }
    header.sectionDataSize = int32(settings.archiveInFile ? archiveOffset : archiveOffset + firstPart);

    if (!stub.AddPayloadSection(uint32_t(header.sectionDataSize), error)) return false;
    header.stubChecksum =
        PayloadChecksum(stub.bytes().data() + kStubChecksumStart, int64_t(stub.rawOffset()) - kStubChecksumStart);

    // The installer: the stub, the header, the settings and the archive (or
    // its first part) in the section, padded to the section's raw size; with
    // in_file the archive's part comes behind the section.
    const String headerBytes = WritePayloadHeader(header);
    const int64_t sectionEnd = int64_t(stub.rawOffset()) + stub.rawSize();
    const int64_t sectionContent =
        int64_t(stub.bytes().size()) + headerBytes.Length() + stored.Length() + (settings.archiveInFile ? 0 : firstPart);
    if (sectionContent > sectionEnd) {
        error = "internal error: the payload does not fit its section";
        return false;
    }
    const int64_t fileSize = sectionEnd + (settings.archiveInFile ? firstPart : 0);
    if (settings.uninstallerPatchPosition > fileSize) {
        error = project.path + ":" + std::to_string(project.patchPositionLine) +
                ": uninstall.patch.position: lies beyond the installer's " + std::to_string(fileSize) + " bytes";
        return false;
    }

    // Everything is known: write it all aside, then rename it into place.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    outputs.emplace_back(new OutputFile(result.outputPath));
    OutputFile& installer = *outputs.back();
    if (!installer.Write(stub.bytes().data(), stub.bytes().size(), error) ||
        !installer.Write(headerBytes.CStr(), size_t(headerBytes.Length()), error) ||
        !installer.Write(stored.CStr(), size_t(stored.Length()), error) ||
        (!settings.archiveInFile && !installer.CopyFrom(archive, 0, firstPart, error)) ||
        !installer.WriteZeros(sectionEnd - installer.Size(), error) ||
        (settings.archiveInFile && !installer.CopyFrom(archive, 0, firstPart, error)) || !installer.Close(error)) {
        return false;
    }
    // Signed before it takes its name: a failed signing leaves the earlier
    // installer in place.
    if (project.sign.enabled && !SignFile(installer.temporaryPath(), project.sign, error)) return false;
    if (!signedUninstaller.empty() && !CheckSignedUninstaller(installer.temporaryPath(), signedUninstaller, error)) {
        return false;
    }

    // Volumes: the volume number, then the next piece of the archive.
    std::string folder = DirectoryName(result.outputPath);
    int64_t position = firstPart;
    uint32_t number = uint32_t(settings.firstVolumeNumber);
    for (int32 i = 0; position < archiveSize; ++i) {
        int64_t piece = std::min<int64_t>(archiveSize - position, project.volumeSize - kVolumeHeaderSize);
        String name = VolumePath(String(), settings.volumeBaseName, kFirstVolumeFileNumber + i);
        result.volumePaths.push_back(JoinPath(folder, Std(name)));
        outputs.emplace_back(new OutputFile(result.volumePaths.back()));
        char volumeHeader[kVolumeHeaderSize] = {};
        StoreLittle32(volumeHeader, number++);
        if (!outputs.back()->Write(volumeHeader, sizeof(volumeHeader), error) ||
            !outputs.back()->CopyFrom(archive, position, piece, error) || !outputs.back()->Close(error)) {
            return false;
        }
        position += piece;
    }
    for (auto& output : outputs) {
        if (!output->Commit(error)) return false;
    }
    return true;
}

}  // namespace lanthorn
