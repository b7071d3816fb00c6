// lanthorn-build: makes an installer from a TOML project, prints an
// existing installer (--dump) or checks one without installing it (verify).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builder/tool/FileSystem.h"
#include "builder/tool/InstallerBuild.h"
#include "builder/tool/InstallerDump.h"
#include "builder/tool/InstallerVerify.h"

namespace {

const char kUsage[] =
    "usage: lanthorn-build PROJECT.toml [-o OUT.exe] [--stub STUB.exe] [--threads N] [--quiet]\n"
    "       lanthorn-build --dump SETUP.exe [--json]\n"
    "       lanthorn-build verify SETUP.exe [--json]   (or --verify SETUP.exe)\n"
    "       lanthorn-build residue-check SETUP.exe [LATER.exe...] [--keep] [--session DIR] [--template PREFIX]\n";

// Returns the exit code so that callers can end with "return Usage(...)". A null problem prints
// the usage text alone.
int Usage(const char* problem) {
    if (problem) fprintf(stderr, "lanthorn-build: %s\n", problem);
    fputs(kUsage, stderr);
    return 2;
}

// residue-check: the installers are verified first (a damaged one ends here
// with its message), then the residue script takes over the process: it
// installs them in turn (an upgrade after the first), uninstalls under
// wine64 and compares the prefix. The script is the one the tests run.
int ResidueCheck(int argc, char** argv) {
    std::vector<std::string> arguments;
    std::vector<std::string> installers;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--keep") {
            arguments.push_back(arg);
        } else if (arg == "--session" || arg == "--template") {
            if (i + 1 >= argc) return Usage((arg + " needs a folder").c_str());
            arguments.push_back(arg);
            arguments.push_back(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else {
            installers.push_back(arg);
        }
    }
    if (installers.empty()) return Usage("residue-check needs an installer");
    for (const std::string& installer : installers) {
        FILE* report = tmpfile();
        if (!report) {
            perror("lanthorn-build: residue-check");
            return 1;
        }
        if (lanthorn::VerifyInstaller(installer, false, report) != 0) {
            rewind(report);
            char line[4096];
            while (fgets(line, sizeof(line), report)) fputs(line, stdout);
            return 1;
        }
        fclose(report);
    }
    // The scripts LANTHORN_SCRIPTS names, else those installed beside the
    // tool (share/lanthorn/scripts), else those of its source tree.
    const char* scripts = getenv("LANTHORN_SCRIPTS");
    std::string script = lanthorn::JoinPath(lanthorn::ProgramFolder(), "../share/lanthorn/scripts/residue-check.sh");
    if (scripts && *scripts) {
        script = std::string(scripts) + "/residue-check.sh";
    } else if (access(script.c_str(), R_OK) != 0) {
        script = std::string(LANTHORN_SCRIPTS_DIR) + "/residue-check.sh";
    }
    if (access(script.c_str(), R_OK) != 0) {
        fprintf(stderr, "lanthorn-build: %s is missing (LANTHORN_SCRIPTS names the folder that holds it)\n",
                script.c_str());
        return 1;
    }
    for (const std::string& installer : installers) arguments.push_back(installer);
    std::vector<char*> command = {const_cast<char*>("bash"), const_cast<char*>(script.c_str())};
    for (std::string& argument : arguments) command.push_back(&argument[0]);
    command.push_back(nullptr);
    fflush(stdout);
    execvp("bash", command.data());
    perror("lanthorn-build: bash");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "residue-check") == 0) return ResidueCheck(argc, argv);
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
            // value() also moves i forward, so the loop does not take the file name for another
            // argument.
            const char* v = value();
            if (!v) return Usage("-o needs a file name");
            options.outputPath = v;
        } else if (arg == "--stub") {
            const char* v = value();
            if (!v) return Usage("--stub needs a file name");
            options.stubPath = v;
        } else if (arg == "--threads" || arg == "-j") {
            const char* v = value();
            char* end = nullptr;
            long n = v ? strtol(v, &end, 10) : -1;
            // A missing value is tested first, because end is still null then. "8x" leaves end at
            // the 'x' and is refused; an empty value parses as 0 and fails the lower limit.
            if (!v || *end != '\0' || n < 1 || n > 64) return Usage("--threads needs a number from 1 to 64");
            options.threads = unsigned(n);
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
            // The first bare argument after the verify command is the installer. A second one
            // lands in projectPath and is refused after the loop.
            verify = arg;
        } else if (options.projectPath.empty()) {
            options.projectPath = arg;
        } else {
            return Usage("only one project at a time");
        }
    }
    std::string error;
    // Combinations are judged only after the whole line is read, so options may come in any order.
    if (verifyCommand && verify.empty()) return Usage("verify needs an installer");
    if (!dump.empty() && !verify.empty()) return Usage("--dump and verify are separate runs");
    if (!verify.empty()) {
        if (!options.projectPath.empty()) return Usage("verify takes no project");
        // Returning here keeps verify with --json clear of the test below, which accepts --json
        // only for a dump.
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
        // The closing message goes to stderr, like the errors, and --quiet silences it.
        fprintf(stderr, "lanthorn-build: wrote %s", result.outputPath.c_str());
        if (!result.volumePaths.empty()) fprintf(stderr, " and %zu volume(s)", result.volumePaths.size());
        fputc('\n', stderr);
    }
    return 0;
}
