// lanthorn-build: makes an installer from a TOML project, prints an
// existing installer (--dump) or checks one without installing it (verify).
#include <stdio.h>
#include <string.h>

#include <string>

#include "builder/tool/InstallerBuild.h"
#include "builder/tool/InstallerDump.h"
#include "builder/tool/InstallerVerify.h"

namespace {

const char kUsage[] =
    "usage: lanthorn-build PROJECT.toml [-o OUT.exe] [--stub STUB.exe] [--quiet]\n"
    "       lanthorn-build --dump SETUP.exe [--json]\n"
    "       lanthorn-build verify SETUP.exe [--json]   (or --verify SETUP.exe)\n";

int Usage(const char* problem) {
    if (problem) fprintf(stderr, "lanthorn-build: %s\n", problem);
    fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    lanthorn::BuildOptions options;
    std::string dump;
    std::string verify;
    bool json = false;
    // "verify SETUP.exe" is the same as "--verify SETUP.exe".
    const bool verifyCommand = argc > 1 && strcmp(argv[1], "verify") == 0;
    for (int i = verifyCommand ? 2 : 1; i < argc; ++i) {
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
        } else if (arg == "--verify") {
            const char* v = value();
            if (!v) return Usage("--verify needs an installer");
            verify = v;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.progress = false;
        } else if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (verifyCommand && verify.empty()) {
            verify = arg;
        } else if (options.projectPath.empty()) {
            options.projectPath = arg;
        } else {
            return Usage("only one project at a time");
        }
    }
    std::string error;
    if (verifyCommand && verify.empty()) return Usage("verify needs an installer");
    if (!dump.empty() && !verify.empty()) return Usage("--dump and verify are separate runs");
    if (!verify.empty()) {
        if (!options.projectPath.empty()) return Usage("verify takes no project");
        return lanthorn::VerifyInstaller(verify, json, stdout);
    }
    if (json && dump.empty()) return Usage("--json goes with --dump or verify");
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
