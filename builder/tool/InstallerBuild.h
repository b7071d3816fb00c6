// Making an installer from a project: the archive of the product's files,
// the settings block, the payload header, the ".setup" section on the stub,
// and volume files when the archive is split. Everything is made in memory
// and checked first; the outputs are then written aside and renamed into
// place together, so a failed build leaves nothing behind.
#pragma once

#include <string>
#include <vector>

#include "builder/tool/Project.h"

namespace lanthorn {

struct BuildOptions {
    std::string projectPath;
    std::string outputPath;  // empty: the project's output, else setup.exe
    std::string stubPath;    // empty: the stub next to the tool
    bool progress = true;    // show progress on a terminal
};

struct BuildResult {
    std::string outputPath;
    std::vector<std::string> volumePaths;
    int64_t archiveSize = 0;
};

bool BuildInstaller(const BuildOptions& options, BuildResult& result, std::string& error);

// Where the tool looks for the stub when none is given.
std::string DefaultStubPath();

}  // namespace lanthorn
