// Helpers of the builder tests.
#include "BuilderFixture.h"

#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "builder/tool/Windows1252.h"
#include "core/BlockCodec.h"
#include "format/PayloadContainer.h"
#include "payload/PayloadFixture.h"

namespace builder_test {

using fixture::Get16;
using fixture::Get32;
using fixture::Put32;

// mkdtemp fills in the X's in place, so the pattern has to be a writable array. If no folder can
// be made, path_ falls back to /tmp itself, which the destructor must then leave alone.
TempDir::TempDir() {
    char pattern[] = "/tmp/lanthorn-builder-test-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    // Only a folder made by mkdtemp carries this prefix; the /tmp fallback fails the test and is
    // not deleted.
    if (path_.find("/tmp/lanthorn-builder-test-") == 0) {
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
}

// Missing parent folders are made first, so a name such as "files/a.txt" works in a fresh folder.
// An existing file is replaced. When the folder cannot be made the call returns without writing
// and without reporting it.
void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::string full = *this / name;
    std::string folder = full.substr(0, full.find_last_of('/'));
    std::string command = "mkdir -p '" + folder + "'";
    if (system(command.c_str()) != 0) return;
    std::ofstream(full, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string; Exists tells it apart from an empty file.
std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& name) const {
    struct stat st;
    return stat((*this / name).c_str(), &st) == 0;
}

// Gives bare names of files and subfolders, not recursively and in whatever order readdir yields,
// so callers should not rely on the order.
std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
        while (struct dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

namespace {

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, const std::string& workingFolder) {
    return RunProgram(LANTHORN_BUILD_TOOL, args, workingFolder);
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder) {
    char outName[] = "/tmp/lanthorn-tool-out-XXXXXX";
    char errName[] = "/tmp/lanthorn-tool-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    // mkstemp is used only to reserve two unique names; the shell opens the files again through
    // the redirections below.
    close(outFd);
    close(errFd);
    // The cd comes first, so relative arguments, and a relative program path, are resolved in the
    // working folder. The output names are absolute and do not depend on it. With && the program
    // does not run when the cd fails.
    std::string command = "cd " + Quote(workingFolder) + " && " + Quote(program);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(outName) + " 2>" + Quote(errName);
    ToolResult result;
    int status = system(command.c_str());
    // The status is that of the shell, which passes on the exit code of its last command. -1 means
    // that system failed or the shell did not exit normally.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

// Each line is split at its first " = ", so a value may contain that text itself. Lines without it
// are skipped, unquoted values are kept as they stand, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseDump(const std::string& listing) {
    std::map<std::string, std::string> values;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 3);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            std::string text;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                if (value[i] != '\\') {
                    text += value[i];
                    continue;
                }
                char c = value[++i];
                switch (c) {
                    case 'r': text += '\r'; break;
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case 'x':
                        // Takes two hex digits: for \x41 the digits "41" give 'A'. Moving i by two
                        // leaves it on the last digit, and the loop's own increment steps past it.
                        text += char(strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
                        i += 2;
                        break;
                    default: text += c;
                }
            }
            value = text;
        }
        values[key] = value;
    }
    return values;
}

// The pointer leads into members, so it is valid only until that vector changes or the object
// goes.
const Json* Json::Find(const std::string& name) const {
    for (const auto& member : members) {
        if (member.first == name) return &member.second;
    }
    return nullptr;
}

namespace {

// A recursive descent reader whose only state is the position at_. Methods move it past what they
// accept, and a false result is passed straight up, so at_ shows roughly where reading stopped.
// The text is held by reference and must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    bool Document(Json& value, std::string& error) {
        // The comma expression skips trailing white space before checking that the whole text was
        // used, so a second value after the first is a fault.
        bool ok = Value(value, 0) && (Space(), at_ == text_.size());
        if (!ok) error = "JSON fault at byte " + std::to_string(at_);
        return ok;
    }

private:
    void Space() {
        while (at_ < text_.size() && strchr(" \t\r\n", text_[at_])) ++at_;
    }
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Does not check what follows the word: "truex" passes here and fails in the caller, which
    // finds neither a separator nor the end.
    bool Word(const char* word) {
        size_t n = strlen(word);
        if (text_.compare(at_, n, word) != 0) return false;
        at_ += n;
        return true;
    }
    bool Hex4(uint32_t& code) {
        if (at_ + 4 > text_.size()) return false;
        code = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text_[at_++];
            if (!isxdigit(static_cast<unsigned char>(c))) return false;
            // Setting bit 0x20 turns a capital letter into its small one, so 'A' and 'a' both give
            // 10.
            code = code * 16 + uint32_t(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    }
    bool Str(std::string& out) {
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++at_ >= text_.size()) return false;
                char e = text_[at_++];
                static const char kEscaped[] = "\"\\/bfnrt";
                static const char kMeant[] = "\"\\/\b\f\n\r\t";
                // strchr also finds the terminating zero, so the branch that uses this pointer
                // tests e as well.
                const char* plain = strchr(kEscaped, e);
                if (e == 'u') {
                    uint32_t code;
                    if (!Hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        uint32_t low;
                        if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return false;
                    }
                    lanthorn::AppendUtf8(out, code);
                } else if (e && plain) {
                    out += kMeant[plain - kEscaped];
                } else {
                    return false;
                }
                continue;
            }
            // One whole UTF-8 character.
            size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            // n is 0 for a byte that cannot start a character. The lead bytes 0xC0 and 0xC1 could
            // only encode ASCII in an overlong form, so they are refused too.
            if (n == 0 || at_ + n > text_.size() || (n == 2 && c < 0xC2)) return false;
            for (size_t k = 1; k < n; ++k) {
                if ((static_cast<unsigned char>(text_[at_ + k]) & 0xC0) != 0x80) return false;
            }
            out.append(text_, at_, n);
            at_ += n;
        }
        return false;
    }
    bool Num(std::string& out) {
        size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        auto digits = [&]() {
            size_t from = at_;
            while (at_ < text_.size() && isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
            return at_ - from;
        };
        size_t whole = at_;
        // Refuses leading zeros: "0" and "0.5" pass, "01" does not. The digit count is tested
        // first, so text_[whole] is read only when a digit is there.
        if (digits() == 0 || (text_[whole] == '0' && at_ - whole > 1)) return false;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) return false;
        }
        out = text_.substr(start, at_ - start);
        return true;
    }
    bool Value(Json& v, int depth) {
        // Bounds the recursion, so deeply nested input ends in a fault instead of exhausting the
        // stack.
        if (depth > 64) return false;
        Space();
        if (at_ >= text_.size()) return false;
        char c = text_[at_];
        if (c == '{') {
            ++at_;
            v.kind = Json::Object;
            // The empty object is handled before the loop, because the loop demands a member after
            // every comma; that is what refuses a trailing comma.
            if (Take('}')) return true;
            do {
                std::string name;
                Json member;
                Space();
                // The duplicate check works because members are added only after they have been
                // read completely.
                if (!Str(name) || !Take(':') || !Value(member, depth + 1) || v.Find(name)) return false;
                v.members.emplace_back(name, member);
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++at_;
            v.kind = Json::Array;
            if (Take(']')) return true;
            do {
                Json item;
                if (!Value(item, depth + 1)) return false;
                v.items.push_back(item);
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            v.kind = Json::String;
            return Str(v.text);
        }
        if (Word("true") || Word("false")) {
            v.kind = Json::Bool;
            // Both words end in 'e'; the letter before it is 'u' in true and 's' in false.
            v.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return true;
        }
        // The kind needs no setting, since each value passed in is fresh and starts as Null.
        if (Word("null")) return true;
        v.kind = Json::Number;
        return Num(v.text);
    }

    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

bool ParseJson(const std::string& text, Json& value, std::string& error) {
    // Clears what an earlier call left behind. After a failure the value may hold the part read so
    // far.
    value = Json();
    return JsonReader(text).Document(value, error);
}

bool HaveToolchainStub() {
#ifdef LANTHORN_FIXTURE_STUB
    // The path is fixed when the tests are built, so the file is looked for again at run time.
    struct stat st;
    return stat(LANTHORN_FIXTURE_STUB, &st) == 0;
#else
    return false;
#endif
}

// The sources are tried in order: the environment variable, the toolchain's program, then a small
// PE file written into the folder. Only the last one touches dir.
std::string StubFor(const TempDir& dir) {
    // A stub named from outside: the installer tests make their damaged
    // installers on the real installer program.
    if (const char* stub = getenv("LANTHORN_STUB")) return stub;
#ifdef LANTHORN_FIXTURE_STUB
    if (HaveToolchainStub()) return LANTHORN_FIXTURE_STUB;
#endif
    std::vector<fixture::PeSection> sections = {
        {".text", std::string(700, '\xC3')},
        {".rdata", "constant data"},
        {".data", "data"},
    };
    fixture::PeOptions options;
    options.pe32Plus = true;  // an x64 program, as projects ask by default
    dir.Write("stub.exe", fixture::MakePe(sections, options));
    return dir / "stub.exe";
}

Unpacked Unpack(const std::string& file) {
    Unpacked u;
    u.file = file;
    fixture::ReadInstaller read;
    SettingsHost host;
    host.keepStoredValues = true;
    fixture::StringReader reader(file);
    PayloadSection section = LocatePayload(reader, int64(file.size()));
    u.rawOffset = section.rawOffset;
    u.entry = uint32(section.entryPosition);
    // The header has to be read before the settings: both come from the same cursor, and the
    // settings block is loaded with the help of the header.
    String bytes = ReadSectionFromFile(reader, int64(file.size()), section);
    PayloadCursor cursor(bytes.CStr(), bytes.Length());
    u.header = ReadPayloadHeader(cursor);
    u.settings = LoadSettingsBlock(cursor, u.header);
    int64 archiveOffset = u.header.ArchiveOffset();
    // The archive runs to sectionDataSize, which leaves out any padding after the data.
    u.archive.assign(bytes.CStr() + archiveOffset, size_t(u.header.sectionDataSize - archiveOffset));
    return u;
}

std::string Repack(const Unpacked& u, bool keepKey, bool keepArchiveChecksum) {
    PayloadHeader h = u.header;
    // The key is the checksum of the plain settings. With keepKey, changed settings are scrambled
    // with a key that no longer matches them.
    if (!keepKey) h.settingsKey = PayloadChecksum(u.settings.CStr(), u.settings.Length());
    std::string stored = fixture::LiteralBlock(std::string(u.settings.CStr(), size_t(u.settings.Length())));
    String scrambled(stored.data(), int32(stored.size()));
    ScrambleWithKey(scrambled, h.settingsKey);
    h.settingsSize = scrambled.Length();
    h.fileCount = h.fileSizes.Count();
    // The checksum is renewed only when the section holds exactly archiveSize bytes of archive. If
    // the archive is split, or its length was changed without the header, the old checksum stays.
    if (!keepArchiveChecksum && h.archiveSize == int32(u.archive.size())) {
        h.archiveChecksum = PayloadChecksum(u.archive.data(), int64(u.archive.size()));
    }
    // The stored header is 36 bytes plus 4 for each file size, so three files make 48 bytes.
    std::string data = std::string(WritePayloadHeader(h).CStr(), size_t(36 + 4 * h.fileSizes.Count())) +
                       std::string(scrambled.CStr(), size_t(scrambled.Length())) + u.archive;
    h.sectionDataSize = int32(data.size());
    // The total is known only once the header has been written out, so the field is patched in the
    // bytes as well.
    Put32(data, kHeaderSectionDataSize, uint32(data.size()));

    uint32 oldRaw = Get32(u.file, u.entry + kSectionRawSize);
    // Rounds up to a multiple of 0x1000: 0x1234 bytes take 0x2000, and 0x1000 stay 0x1000.
    uint32 raw = uint32((data.size() + 0xFFF) / 0x1000 * 0x1000);
    std::string file = u.file.substr(0, u.rawOffset);
    uint32 pe = Get32(file, 0x3C);
    Put32(file, u.entry + kSectionVirtualSize, uint32(data.size()));
    Put32(file, u.entry + kSectionRawSize, raw);
    // Both totals in the PE header change by the difference between the old and new raw sizes. The
    // unsigned arithmetic also comes out right when the section shrinks.
    Put32(file, pe + kPeImageSize, Get32(file, pe + kPeImageSize) - oldRaw + raw);
    Put32(file, pe + kPeInitializedDataSize, Get32(file, pe + kPeInitializedDataSize) - oldRaw + raw);
    // Must follow the edits of the PE headers, because the checksum runs over the file from
    // kStubChecksumStart up to the payload. The result is stored in the payload, outside that
    // range.
    Put32(data, kHeaderStubChecksum, PayloadChecksum(file.data() + kStubChecksumStart, int64(file.size()) - kStubChecksumStart));
    data.resize(raw, '\0');
    // Whatever followed the old section is kept behind the new one. The minimum keeps substr from
    // throwing when the old raw size reaches past the end of the file.
    return file + data + u.file.substr(std::min<size_t>(u.file.size(), size_t(u.rawOffset) + oldRaw));
}

}  // namespace builder_test
