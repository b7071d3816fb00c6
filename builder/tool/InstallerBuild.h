// Making an installer from a project: the archive of the product's files,
// the settings block, the payload header, the ".setup" section on the stub,
// and volume files when the archive is split. The archive is encoded on
// worker threads into a scratch file beside the installer (see
// ArchiveStream.h); the header and settings, which carry the archive's size,
// checksum and digest, follow once it is complete. The outputs are then
// written aside and renamed into place together, so a failed build leaves
// nothing behind and keeps an earlier installer.
#pragma once

#include <string>
#include <vector>

#include "builder/tool/Project.h"

namespace lanthorn {

struct BuildOptions {
    std::string projectPath;
    std::string outputPath;  // empty: the project's output, else setup.exe
    std::string stubPath;    // empty: the program of the project's architecture found beside the tool
    bool progress = true;    // show progress on a terminal
    unsigned threads = 0;    // encoding threads; 0: one per processor
};

struct BuildResult {
    std::string outputPath;
    std::vector<std::string> volumePaths;
    int64_t archiveSize = 0;
};

bool BuildInstaller(const BuildOptions& options, BuildResult& result, std::string& error);

// Where the tool looks for the installer program of an architecture when
// none is given, in this order: in the installed layout beside its own
// folder (<prefix>/bin/lanthorn-build, <prefix>/share/lanthorn/
// lanthorn-stub-x64.exe and -x86.exe), then in the build tree
// (build/bin/lanthorn-build, build/win64/lanthorn-stub.exe and
// build/win32/lanthorn-stub.exe).
std::vector<std::string> DefaultStubPaths(Architecture architecture);

}  // namespace lanthorn
