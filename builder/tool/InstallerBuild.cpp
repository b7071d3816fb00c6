// Building an installer.
#include "builder/tool/InstallerBuild.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "builder/encoder/BlockEncoder.h"
#include "builder/tool/FileSystem.h"
#include "builder/tool/PeStub.h"
#include "core/BlockCodec.h"
#include "core/LittleEndian.h"
#include "core/Sha256.h"
#include "format/PasswordHash.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"
#include "format/PayloadWriter.h"

namespace lanthorn {

namespace {

// Compression progress on a terminal.
struct Compression {
    int level = 9;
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

void CompressBlock(const char* data, int32 size, String& out, void* context) {
    Compression* compression = static_cast<Compression*>(context);
    EncoderOptions options;
    options.level = compression->level;
    std::vector<uint8_t> block = EncodeBlock(reinterpret_cast<const uint8_t*>(data), size_t(size), options);
    out.Assign(reinterpret_cast<const char*>(block.data()), int32(block.size()));
    compression->Advance(size);
}

void StoreBlock(const char* data, int32 size, String& out, void* context) {
    out.Assign(data, size);
    static_cast<Compression*>(context)->Advance(size);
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

}  // namespace

std::string DefaultStubPath() { return JoinPath(ProgramFolder(), "../win64/lanthorn-stub.exe"); }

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

    std::string stubPath = options.stubPath.empty() ? DefaultStubPath() : options.stubPath;
    if (options.stubPath.empty() && !IsRegularFile(stubPath)) {
        error = "no installer stub at " + stubPath + " (build it with 'make win64', or name one with --stub STUB.exe)";
        return false;
    }
    PeStub stub;
    if (!stub.Load(stubPath, error)) return false;

    // The archive: one unit per file, cut into blocks.
    Compression compression;
    compression.level = project.level;
    compression.show = options.progress && isatty(2);
    int64_t total = 0;
    for (const ProjectFile& file : project.files) {
        int64_t size = 0;
        if (!FileSize(file.sourcePath, size, error)) return false;
        if (size > kMaxFileSize) {
            error = file.sourcePath + ": larger than 1 GiB, the most one file of an installer can hold";
            return false;
        }
        total += size + 256 + file.record.name.Length();
    }
    if (total > 0x7F000000) {
        error = "the product's files add up to more than 2 GiB, the most one installer can hold";
        return false;
    }
    compression.total = total;
    compression.show = compression.show && total > (8 << 20);
    ArchiveWriter writer(project.blockSize, project.compress ? CompressBlock : StoreBlock, &compression);
    PayloadHeader header;
    for (ProjectFile& file : project.files) {
        std::string content;
        if (!ReadWholeFile(file.sourcePath, content, error)) return false;
        if (content.size() > size_t(kMaxFileSize)) {
            error = file.sourcePath + ": larger than 1 GiB, the most one file of an installer can hold";
            return false;
        }
        if (file.timeFromSource && !FileTime(file.sourcePath, file.record.time, error)) return false;
        writer.AddUnit(EncodeFileUnit(file.record, content.data(), int32(content.size())));
        header.fileSizes.Append(int32(content.size()));
    }
    writer.Finish();
    const String& archive = writer.Archive();
    result.archiveSize = archive.Length();

    // Settings that depend on the archive and the password.
    if (project.volumeSize > 0) {
        byte digest[Sha256::DigestSize];
        Sha256::Digest(archive.CStr(), size_t(archive.Length()), digest);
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

    // The settings block: written, compressed, scrambled with its checksum.
    String plain = WriteSettingsBlock(settings);
    header.settingsKey = PayloadChecksum(plain.CStr(), plain.Length());
    EncoderOptions encoderOptions;
    encoderOptions.level = project.level;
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
    header.archiveSize = archive.Length();
    header.archiveChecksum = PayloadChecksum(archive.CStr(), archive.Length());
    const int64_t archiveOffset = header.ArchiveOffset();

    // How much of the archive stays in the installer.
    const int64_t rawOffset = stub.PlannedRawOffset();
    int64_t firstPart = archive.Length();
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

    std::string file = stub.bytes();
    file += Std(WritePayloadHeader(header));
    file += Std(stored);
    if (!settings.archiveInFile) file.append(archive.CStr(), size_t(firstPart));
    file.resize(size_t(stub.rawOffset()) + stub.rawSize(), '\0');
    if (settings.archiveInFile) file.append(archive.CStr(), size_t(firstPart));

    if (settings.uninstallerPatchPosition > int64_t(file.size())) {
        error = project.path + ":" + std::to_string(project.patchPositionLine) +
                ": uninstall.patch.position: lies beyond the installer's " + std::to_string(file.size()) + " bytes";
        return false;
    }

    // Volumes: the volume number, then the next piece of the archive.
    std::vector<std::string> volumes;
    int64_t position = firstPart;
    uint32_t number = uint32_t(settings.firstVolumeNumber);
    while (position < archive.Length()) {
        int64_t piece = std::min<int64_t>(archive.Length() - position, project.volumeSize - kVolumeHeaderSize);
        std::string volume(kVolumeHeaderSize, '\0');
        StoreLittle32(&volume[0], number++);
        volume.append(archive.CStr() + position, size_t(piece));
        volumes.push_back(std::move(volume));
        position += piece;
    }

    // Everything is ready: write it all aside, then rename it into place.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    outputs.emplace_back(new OutputFile(result.outputPath));
    if (!outputs.back()->Write(file.data(), file.size(), error) || !outputs.back()->Close(error)) return false;
    // Signed before it takes its name: a failed signing leaves the earlier
    // installer in place.
    if (project.sign.enabled && !SignFile(outputs.back()->temporaryPath(), project.sign, error)) return false;
    std::string folder = DirectoryName(result.outputPath);
    for (size_t i = 0; i < volumes.size(); ++i) {
        String name = VolumePath(String(), settings.volumeBaseName, kFirstVolumeFileNumber + int32(i));
        result.volumePaths.push_back(JoinPath(folder, Std(name)));
        outputs.emplace_back(new OutputFile(result.volumePaths.back()));
        if (!outputs.back()->Write(volumes[i].data(), volumes[i].size(), error) || !outputs.back()->Close(error)) {
            return false;
        }
    }
    for (auto& output : outputs) {
        if (!output->Commit(error)) return false;
    }
    return true;
}

}  // namespace lanthorn
