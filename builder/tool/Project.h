// The project: everything lanthorn-build needs to make one installer, read
// from a TOML project file. The settings go straight into an
// InstallerSettings record (the same one the installer reads back), the
// files into a list of sources with their archive records, and the options
// of the build itself beside them. docs/project-file.md describes the file.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "builder/tool/Architecture.h"
#include "builder/tool/Signing.h"
#include "format/ArchiveCodec.h"
#include "format/InstallerSettings.h"
#include "format/PayloadFormat.h"

namespace lanthorn {

// One file of the archive.
struct ProjectFile {
    std::string sourcePath;  // on the build machine
    ArchiveFileRecord record;
    bool timeFromSource = true;  // take the file's modification time
};

struct Project {
    std::string path;     // the project file
    std::string folder;   // its folder; relative paths start there

    InstallerSettings settings;
    std::vector<ProjectFile> files;

    // The password as given; the settings get its hash.
    std::string password;
    uint32_t passwordIterations = 0;
    std::string passwordSalt;  // bytes; empty: derived from the product

    // The installer program's architecture ([install] architecture).
    Architecture architecture = Architecture::X64;

    // Archive and output. codec.kind is Stored when compress is false.
    bool compress = true;
    ArchiveCodec codec;
    int level = 19;
    int32_t blockSize = 4 << 20;
    int64_t volumeSize = 0;        // 0: no volumes
    bool volumeNameGiven = false;  // else the output's name
    bool firstVolumeNumberGiven = false;
    std::string output;            // from the project; the command line wins
    SignOptions sign;              // [sign]: the written installer is signed
    int patchPositionLine = 0;     // where uninstall.patch.position stands
};

// Reads and checks the project file. On failure returns false with a message
// that names the file, the line and the key.
bool LoadProject(const std::string& path, Project& project, std::string& error);

// Converts UTF-8 text to the Windows-1252 code page of the installer's
// texts. False (with the offending character's position) when a character
// has no place in it.
bool Utf8ToWindows1252(const std::string& text, std::string& out, size_t& badPosition);

}  // namespace lanthorn
