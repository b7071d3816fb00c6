// Helpers of the builder tests: a scratch folder, running lanthorn-build as
// a program, reading its --dump listing, the stub to build on, and taking
// a built installer apart and putting it back together after a change
// (for the table of damaged installers).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/String.h"
#include "format/PayloadFormat.h"

namespace builder_test {

// A fresh folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& contents) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    std::vector<std::string> List() const;

private:
    std::string path_;
};

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs lanthorn-build with the arguments (quoted for the shell here).
ToolResult RunTool(const std::vector<std::string>& args, const std::string& workingFolder);
// The same with another copy of the program.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder);

// The key = value lines of a --dump listing; texts are unescaped.
std::map<std::string, std::string> ParseDump(const std::string& listing);

// A JSON value read back by ParseJson. Numbers keep their text.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text;  // a String's UTF-8 content, a Number's text
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // The member of an object; null when there is none.
    const Json* Find(const std::string& name) const;
};

// Reads one JSON document (RFC 8259) and nothing else; false with the
// position of the first fault. Strict: no trailing commas, no control
// characters or malformed UTF-8 inside strings, no duplicate members.
bool ParseJson(const std::string& text, Json& value, std::string& error);

// A stub program to build on: one made by the mingw toolchain when the
// build found it, else a small PE written into the folder.
std::string StubFor(const TempDir& dir);
bool HaveToolchainStub();

// An installer taken apart at its payload.
struct Unpacked {
    std::string file;
    uint32 rawOffset = 0;
    uint32 entry = 0;  // file position of the section entry
    PayloadHeader header;
    String settings;   // the plain settings block
    std::string archive;  // the part of the archive in the section
};
Unpacked Unpack(const std::string& file);
// Builds the file again from the pieces: the settings are compressed with
// literal runs and scrambled with their checksum (or with keepKey, the old
// key), the header's sizes, checksums and the section entry follow the
// pieces, the archive checksum follows the archive unless keepChecksum.
std::string Repack(const Unpacked& u, bool keepKey = false, bool keepArchiveChecksum = false);

}  // namespace builder_test
