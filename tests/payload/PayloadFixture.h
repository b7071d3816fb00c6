// Test inputs for the payload readers, made in memory so the same tests run
// natively and under Wine: a small portable executable with a ".setup"
// section, compressed blocks of literal runs, a complete settings record,
// and a way to catch the corrupt-installer path as a code instead of the end
// of the process.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DataStream.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"
#include "format/PayloadWriter.h"

namespace fixture {

inline String S(const std::string& s) { return String(s.data(), static_cast<int32>(s.size())); }
inline std::string Std(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// Runs fn with the corrupt-installer path caught; returns the code it
// reported, or 0 when it finished normally.
int CorruptCodeOf(const std::function<void()>& fn);

// A text of a payload of the old kind in Windows-1251, converted to UTF-8
// as the program converts it: under Windows by the program's own converter
// with the system's ANSI code page set to 1251 through its seam, elsewhere
// by the letters of that code page (0xC0 to 0xFF are А to я).
void Cp1251ToUtf8(String& text);

// A block of the compressed-block format holding data as literal runs.
std::string LiteralBlock(const std::string& data);

// A zstd frame holding data in raw blocks (of at most 128 KiB), with its
// content size.
std::string RawZstdFrame(const std::string& data);

// A settings record that reads back without any check failing.
InstallerSettings ValidSettings();

// The settings block as stored: written, compressed, scrambled with its
// checksum. key receives the checksum of the plain block.
std::string StoredSettingsBlock(const InstallerSettings& settings, uint32& key);

// Little-endian helpers for patching test files.
void Put32(std::string& bytes, size_t at, uint32 value);
void Put16(std::string& bytes, size_t at, uint32 value);
uint32 Get32(const std::string& bytes, size_t at);
uint32 Get16(const std::string& bytes, size_t at);

struct PeSection {
    std::string name;
    std::string data;
    uint32 virtualSize = 0;  // 0: the size of data
};

// A PE32 (or PE32+) file with the given sections, each section's raw data
// aligned to 0x200 except that `exactLastSection` keeps the last one
// unpadded; `trailing` follows the last section. The certificate table
// directory is set when certificateSize is not 0 (pointing into trailing).
struct PeOptions {
    bool pe32Plus = false;
    int32 newHeaderPointer = 0x80;
    bool exactLastSection = false;
    std::string trailing;
    uint32 certificateSize = 0;
};
std::string MakePe(const std::vector<PeSection>& sections, const PeOptions& options = PeOptions());

// Where the last section's raw data starts in a file made by MakePe.
uint32 LastSectionRawOffset(const std::string& pe);

// A complete installer in memory.
struct InstallerOptions {
    InstallerSettings settings = ValidSettings();
    std::string archive = "archive bytes of the test installer";
    std::vector<int32> fileSizes = {3, 5};
    // Archive bytes that stay in the executable; the rest is split into
    // volumes of volumeSize bytes. -1: all of it.
    int64 firstPart = -1;
    int64 volumeSize = 0;
    PeOptions pe;
    bool pe32Plus = false;
};

struct Installer {
    std::string file;
    std::map<std::string, std::string> volumes;  // name -> contents
    PayloadHeader header;
    uint32 stubChecksum = 0;
};

Installer MakeInstaller(const InstallerOptions& options);

// A DataReader over a std::string (the executable or a volume).
class StringReader : public MemoryStream {
public:
    explicit StringReader(const std::string& bytes) : MemoryStream(S(bytes)) {}
};

// An ArchiveHost that answers from a script and serves volumes from a map.
class ScriptedHost : public ArchiveHost {
public:
    std::map<std::string, std::string> volumes;
    bool automatic = false;
    std::vector<bool> okCancelAnswers;  // taken in order; empty: OK
    std::vector<bool> yesNoAnswers;     // taken in order; empty: No
    std::vector<std::string> asked;     // texts of the OK/Cancel questions
    std::vector<std::string> opened;    // volume paths tried
    std::vector<int> progress;

    bool IsAutomatic() override { return automatic; }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void SetProgressMessage(StringRow) override {}
    void WaitMinimumMessageTime() override {}
    bool AskOkCancel(const String& text, const String&) override;
    bool AskYesNo(const String&, const String&) override;
    DataReader* OpenVolume(const String& path, int64& size) override;
    void CloseVolume() override { open_.reset(); }

private:
    std::unique_ptr<StringReader> open_;
};

// Reads an installer the way the program does: section, header, settings.
struct ReadInstaller {
    PayloadSection section;
    String sectionBytes;
    PayloadCursor cursor;
    PayloadHeader header;
    InstallerSettings settings;
};
void ReadThrough(const std::string& file, ReadInstaller& out, SettingsHost host = SettingsHost());

}  // namespace fixture
