// lanthorn-build: makes an installer from a TOML project, or prints an
// existing installer (--dump).
#include <stdio.h>
#include <string.h>

#include <string>

#include "builder/tool/InstallerBuild.h"
#include "builder/tool/InstallerDump.h"

namespace {

const char kUsage[] =
    "usage: lanthorn-build PROJECT.toml [-o OUT.exe] [--stub STUB.exe] [--quiet]\n"
    "       lanthorn-build --dump SETUP.exe [--json]\n";

int Usage(const char* problem) {
    if (problem) fprintf(stderr, "lanthorn-build: %s\n", problem);
    fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    lanthorn::BuildOptions options;
    std::string dump;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The argument after an option that takes one.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-o" || arg == "--output") {
            const char* v = value();
            if (!v) return Usage("-o needs a file name");
            options.outputPath = v;
        } else if (arg == "--stub") {
            const char* v = value();
            if (!v) return Usage("--stub needs a file name");
            options.stubPath = v;
        } else if (arg == "--dump") {
            const char* v = value();
            if (!v) return Usage("--dump needs an installer");
            dump = v;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.progress = false;
        } else if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (options.projectPath.empty()) {
            options.projectPath = arg;
        } else {
            return Usage("only one project at a time");
        }
    }
    std::string error;
    if (json && dump.empty()) return Usage("--json goes with --dump");
    if (!dump.empty()) {
        if (!options.projectPath.empty()) return Usage("--dump takes no project");
        if (!lanthorn::DumpInstaller(dump, json, stdout, error)) {
            fprintf(stderr, "lanthorn-build: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (options.projectPath.empty()) return Usage(nullptr);
    lanthorn::BuildResult result;
    if (!lanthorn::BuildInstaller(options, result, error)) {
        fprintf(stderr, "lanthorn-build: %s\n", error.c_str());
        return 1;
    }
    if (options.progress) {
        fprintf(stderr, "lanthorn-build: wrote %s", result.outputPath.c_str());
        if (!result.volumePaths.empty()) fprintf(stderr, " and %zu volume(s)", result.volumePaths.size());
        fputc('\n', stderr);
    }
    return 0;
}
