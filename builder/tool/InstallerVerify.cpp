// The verify command.
#include "builder/tool/InstallerVerify.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <vector>

#include "builder/tool/Architecture.h"
#include "builder/tool/FileSystem.h"
#include "builder/tool/InstallerDump.h"
#include "builder/tool/InstallerFile.h"
#include "builder/tool/Json.h"
#include "builder/tool/Windows1252.h"
#include "core/FatalError.h"
#include "core/LittleEndian.h"
#include "core/Sha256.h"
#include "format/ArchiveCodec.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"
#include "format/SignedUninstaller.h"

namespace lanthorn {

namespace {

// Why the installer would not install: a numbered damage (code > 0) or
// another of its fatal texts (code 0).
struct Refusal {
    int code;
    std::string text;
};

// Throwing instead of returning unwinds through the readers and out of Check, so nothing after the
// damaged spot is read. VerifyInstaller catches the number and looks up its text.
void ThrowCorrupt(int code) { throw Refusal{code, std::string()}; }
void ThrowFatal(const char* text) { throw Refusal{0, text ? text : ""}; }

// CountBlock receives no argument, so the count has to live outside it.
int g_blocks = 0;
void CountBlock() { ++g_blocks; }

std::string Format(const char* format, ...) LANTHORN_PRINTF(1, 2);
std::string Format(const char* format, ...) {
    // A line longer than 1023 bytes is cut there; vsnprintf still ends it with a zero byte.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// How the blocks were read: "stored", "decoded (classic)", "decoded (zstd,
// level 19, window 8 MiB, chained)".
std::string DescribeCodec(const ArchiveCodec& codec) {
    if (codec.kind == ArchiveCodecKind::Stored) return "stored";
    if (codec.kind == ArchiveCodecKind::Classic) return "decoded (classic)";
    std::string level = codec.level > 0 ? Format("level %d", codec.level) : std::string("level not recorded");
    return Format("decoded (zstd, %s, window %lld MiB, %s)", level.c_str(), (long long)(codec.window >> 20),
                  ZstdLayoutName(codec.layout));
}

// A record of the settings extension, as verify lists it.
struct ExtensionEntry {
    uint16_t tag;
    const char* name;  // null: a tag not known here
    int32 length;
    std::string value;  // the decoded value of a tag decoded here, else empty
};

std::string FileNameOf(const std::string& path) {
    // Only '/' has to be looked for, because OpenVolume has already turned backslashes into
    // slashes: "out/setup-1.bin" gives "setup-1.bin".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the certificate table that ends a signed uninstaller was made for
// it: the table holds the uninstaller's Authenticode SHA-256 digest (the
// file up to the table, without the checksum field and the certificate
// directory entry), as osslsigncode computes it.
bool CertificateHoldsTheDigest(const String& uninstaller) {
    const int64 entry = CertificateEntryPosition(uninstaller);
    if (entry < 0) return false;
    const char* bytes = uninstaller.CStr();
    const int64 checksum = int64(LoadLittle32(bytes + kPeNewHeaderPointer)) + kPeImageChecksum;
    const int64 table = LoadLittle32(bytes + entry);
    if (checksum + 4 > entry || table < entry + kPeDirectoryEntrySize || table > uninstaller.Length()) return false;
    Sha256 hash;
    hash.Update(bytes, size_t(checksum));
    hash.Update(bytes + checksum + 4, size_t(entry - checksum - 4));
    hash.Update(bytes + entry + kPeDirectoryEntrySize, size_t(table - entry - kPeDirectoryEntrySize));
    byte digest[Sha256::DigestSize];
    hash.Finish(digest);
    const std::string certificate(bytes + table, size_t(uninstaller.Length() - table));
    return certificate.find(std::string(reinterpret_cast<const char*>(digest), sizeof(digest))) != std::string::npos;
}

// The checks, in the order the installer makes them; each adds a line
// that says what was found sound.
// With the settings read, `extension` says whether they carry an extension
// and `records` lists its records.
void Check(const std::string& path, FileReader& file, const std::string& architecture, std::vector<std::string>& checked,
           std::string& failure, bool& extension, std::vector<ExtensionEntry>& records) {
    const int64_t fileSize = file.Size();

    PayloadSection section = LocatePayload(file, fileSize);
    checked.push_back(Format("PE headers: an %s program; section %d of %d is \"%s\", %u bytes of raw data at offset %u",
                             architecture.c_str(), section.index + 1, section.sectionCount, kPayloadSectionName,
                             section.rawSize, section.rawOffset));

    String sectionBytes = ReadSectionFromFile(file, fileSize, section);
    PayloadCursor cursor(sectionBytes.CStr(), sectionBytes.Length());
    PayloadHeader header = ReadPayloadHeader(cursor);
    checked.push_back(Format("payload header: magic and builder version %d accepted, %d file size(s), %d bytes of "
                             "settings and %d bytes of archive inside the section's %lld bytes",
                             header.builderVersion, header.fileCount, header.settingsSize, header.archiveSize,
                             (long long)sectionBytes.Length()));

    String block = LoadSettingsBlock(cursor, header);
    const int32 decodedSize = block.Length();
    SettingsHost host;
    host.keepStoredValues = true;
    host.installerFileSize = fileSize;
    InstallerSettings& settings = Settings();
    ReadInstallerSettings(block, header, host, settings);
    checked.push_back(Format("settings: %d bytes decoded, checksum matches, every count within its limit, end marker "
                             "present; %d language(s), %d string(s)",
                             decodedSize, settings.strings.LanguageCount(), settings.strings.RowCount()));
    extension = settings.Has(SettingsFlag::SettingsExtension);
    if (extension) {
        std::string list;
        int32 position = 0;
        ExtensionRecord record;
        while (settings.extension.Next(position, record)) {
            records.push_back({record.tag, ExtensionTagName(record.tag), record.size, std::string()});
            if (record.tag == uint16_t(ExtensionTag::WizardSwitches)) {
                records.back().value = WizardSwitchesText(settings.wizardSwitches);
            }
            list += list.empty() ? ": " : ", ";
            const unsigned tag = record.tag;
            list += records.back().name ? Format("%s (%d bytes)", records.back().name, record.size)
                                        : Format("tag %u (%d bytes, not known here: skipped)", tag, record.size);
            if (!records.back().value.empty()) list.insert(list.size() - 1, ": " + records.back().value);
        }
        checked.push_back(Format("settings extension: %zu record(s) in rising tag order, each within the block, end "
                                 "record present%s",
                                 records.size(), list.c_str()));
    }

    // The installer reads a rule's date when a file matches the rule; here
    // every date is read.
    int32 dates = 0;
    for (int32 i = 0; i < settings.deletionRules.Count(); ++i) {
        const FileDeletion& rule = settings.deletionRules[i];
        CalendarDateTime date;
        if (!HasDateCondition(rule)) continue;
        if (!ParseDeletionDate(rule, date)) ReportCorruptInstaller(kCorruptDeletionDate);
        ++dates;
    }
    checked.push_back(Format("deletion rules: %d, %d with a date, every date readable", settings.deletionRules.Count(), dates));

    const bool checksums = settings.Has(SettingsFlag::VerifyChecksums);
    String image = BuildUninstallerImage(file, fileSize, section, header, settings);
    ExtensionRecord certificate;
    const bool signedUninstaller = settings.extension.Find(ExtensionTag::UninstallerCertificate, certificate);
    checked.push_back(Format("executable before the payload: %s; uninstaller image of %d bytes%s",
                             checksums ? "checksum matches" : "readable (the settings ask for no checksums)",
                             image.Length(), signedUninstaller ? " with its certificate table" : ""));
    if (signedUninstaller) {
        if (!CertificateHoldsTheDigest(image)) {
            failure = "the uninstaller's certificate table (settings extension, UninstallerCertificate) was not made "
                      "for this uninstaller: it holds no SHA-256 digest of it";
            return;
        }
        checked.push_back(Format("signed uninstaller: its certificate table of %d bytes holds the uninstaller's "
                                 "SHA-256 digest",
                                 certificate.size));
    }

    VolumeHost volumes;
    LoadedArchive archive;
    std::string folder = DirectoryName(path);
    if (!LoadArchive(cursor, file, fileSize, section, header, settings, String(folder.c_str()), volumes, archive)) {
        failure = "volume missing or not one of this installer's: " + volumes.requested;
        return;
    }
    for (const VolumeHost::Volume& volume : volumes.opened) {
        checked.push_back(Format("volume %s: %lld bytes", FileNameOf(volume.path).c_str(), (long long)volume.size));
    }
    checked.push_back(Format("archive: %d bytes (%s%s), checksum matches, %s", header.archiveSize,
                             settings.archiveInFile ? "after the section" : "in the section",
                             volumes.opened.empty() ? "" : Format(" and %zu volume(s)", volumes.opened.size()).c_str(),
                             settings.HasArchiveDigest() ? "SHA-256 digest matches" : "no digest stored"));

    ArchiveReader reader(archive, header, settings);
    g_blocks = 0;
    reader.SetBlockRoutine(CountBlock);
    ArchiveFileRecord record;
    const char* content = nullptr;
    int32 size = 0;
    int64_t contentBytes = 0;
    while (reader.Next(record, content, size)) {
        // The installer meets a record it has no folder for when it gets
        // there, after the files before it.
        if (IsPlacedByKind(record) && !IsKnownArchiveKind(record.kind)) ReportCorruptInstaller(kCorruptDestinationKind);
        contentBytes += size;
    }
    checked.push_back(Format("blocks: %d %s, %s", g_blocks, DescribeCodec(ArchiveCodecOf(settings)).c_str(),
                             checksums ? "every block checksum matches" : "no block checksums (the settings ask for none)"));
    checked.push_back(Format("files: %d record(s), %lld bytes of content; every name, size, content checksum and "
                             "destination sound, nothing after the last record",
                             header.fileCount, (long long)contentBytes));
}

// A text of the installer for this machine's terminal.
std::string Printable(const std::string& text, bool utf8Texts) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    return InstallerTextToUtf8(lines.data(), lines.size(), utf8Texts);
}

}  // namespace

int VerifyInstaller(const std::string& path, bool json, FILE* out) {
    std::vector<std::string> checked;
    bool extension = false;
    std::vector<ExtensionEntry> records;
    std::string failure;  // an installer text (in its texts' encoding) or one of ours
    int code = 0;
    bool installerText = false;
    bool utf8Texts = false;
    FileReader file;
    PeMachine machine;
    std::string architecture;
    if (!file.Open(path) || !ReadPeMachine(path, machine, failure)) {
        failure = path + ": " + strerror(errno);
    } else {
        if (machine.isPe) architecture = MachineName(machine.machine);
        SetCorruptInstallerHandler(ThrowCorrupt);
        SetFatalErrorCallback(ThrowFatal);
        try {
            Check(path, file, architecture, checked, failure, extension, records);
        } catch (const Refusal& refusal) {
            code = refusal.code;
            failure = code > 0 ? std::string(CorruptInstallerText(code).CStr()) : refusal.text;
            installerText = true;
            // The text comes from the string table once that was read.
            utf8Texts = Settings().Has(SettingsFlag::Utf8Texts);
        }
        SetFatalErrorCallback(nullptr);
        SetCorruptInstallerHandler(nullptr);
    }
    const bool ok = failure.empty();

    if (json) {
        fprintf(out, "{\n  \"ok\": %s,\n  \"installer\": %s,\n", ok ? "true" : "false", JsonQuote(path).c_str());
        if (!architecture.empty()) fprintf(out, "  \"architecture\": %s,\n", JsonQuote(architecture).c_str());
        if (!ok) {
            if (code > 0) fprintf(out, "  \"code\": %d,\n", code);
            std::string message =
                installerText ? JsonQuoteInstallerText(failure.data(), failure.size(), utf8Texts) : JsonQuote(failure);
            fprintf(out, "  \"message\": %s,\n", message.c_str());
        }
        if (extension) {
            fputs("  \"extension\": [", out);
            for (size_t i = 0; i < records.size(); ++i) {
                fprintf(out, "%s\n    {\"tag\": %u, ", i ? "," : "", unsigned(records[i].tag));
                if (records[i].name) fprintf(out, "\"name\": %s, ", JsonQuote(records[i].name).c_str());
                fprintf(out, "\"length\": %d", records[i].length);
                if (!records[i].value.empty()) fprintf(out, ", \"value\": %s", JsonQuote(records[i].value).c_str());
                fputs("}", out);
            }
            fputs(records.empty() ? "],\n" : "\n  ],\n", out);
        }
        fputs("  \"checked\": [", out);
        for (size_t i = 0; i < checked.size(); ++i) {
            fprintf(out, "%s\n    %s", i ? "," : "", JsonQuote(checked[i]).c_str());
        }
        fputs(checked.empty() ? "]\n}\n" : "\n  ]\n}\n", out);
    } else {
        for (const std::string& line : checked) fprintf(out, "%s\n", line.c_str());
        if (ok) {
            fputs("OK\n", out);
        } else {
            fprintf(out, "%s\n", installerText ? Printable(failure, utf8Texts).c_str() : failure.c_str());
        }
    }
    return ok ? 0 : 1;
}

}  // namespace lanthorn
