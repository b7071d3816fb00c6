// The project's architecture: which installer program the builder takes
// when it is given none (in the installed layout and in a build tree, by
// copies of the builder placed there), --dump and verify naming it, a
// program of the other architecture refused, and the "com", "typelib" and
// "system" files that must be loadable by the installer's process: PE files
// of the other architecture are refused, files that are not PE files and
// managed code for any processor are taken.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include "BuilderFixture.h"
#include "payload/PayloadFixture.h"

using namespace builder_test;

namespace {

// A PE file of three sections; x64 (PE32+) or x86 (PE32).
std::string Program(bool x64) {
    fixture::PeOptions options;
    options.pe32Plus = x64;
    return fixture::MakePe({{".text", std::string(700, '\xC3')}, {".rdata", "constant data"}, {".data", "data"}},
                           options);
}

// An x86 PE32 whose CLR header (in .rdata, at 0x2000) has the given flags:
// 1 managed code only, 2 a 32-bit process required.
std::string ManagedProgram(uint32 flags) {
    std::string clr(72, '\0');
    fixture::Put32(clr, 0, 72);
    fixture::Put32(clr, 16, flags);
    std::string file = fixture::MakePe({{".text", std::string(700, '\xC3')}, {".rdata", clr}, {".data", "data"}});
    const uint32 directories = fixture::Get32(file, 0x3C) + 0x18 + 96;
    fixture::Put32(file, directories + 14 * 8, 0x2000);
    fixture::Put32(file, directories + 14 * 8 + 4, 72);
    return file;
}

std::string Project(const std::string& install, const std::string& files = "") {
    return "[product]\nname = \"A\"\nversion = \"1\"\n[install]\n" + install + files;
}

// A copy of lanthorn-build at `folder`/bin, with the stub files beside it
// that the map names (relative to `folder`).
std::string PlaceTool(const TempDir& dir, const std::string& folder, const std::map<std::string, bool>& stubs) {
    dir.Write(folder + "/bin/.keep", "");
    const std::string tool = dir / (folder + "/bin/lanthorn-build");
    EXPECT_EQ(0, system(("cp '" + std::string(LANTHORN_BUILD_TOOL) + "' '" + tool + "'").c_str()));
    for (const auto& stub : stubs) dir.Write(folder + "/" + stub.first, Program(stub.second));
    return tool;
}

TEST(ArchitectureTest, TheProgramOfTheArchitectureIsFoundBesideTheBuilder) {
    TempDir dir;
    dir.Write("files/a.txt", "a");
    const std::string files = "[[files]]\nsource = \"files\"\n";
    dir.Write("x64.toml", Project("", files));
    dir.Write("x86.toml", Project("architecture = \"x86\"\n", files));
    struct Layout {
        const char* what;
        std::string tool;
    } layouts[] = {
        {"installed", PlaceTool(dir, "prefix", {{"share/lanthorn/lanthorn-stub-x64.exe", true},
                                                {"share/lanthorn/lanthorn-stub-x86.exe", false}})},
        {"build tree", PlaceTool(dir, "build", {{"win64/lanthorn-stub.exe", true}, {"win32/lanthorn-stub.exe", false}})},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        for (const char* architecture : {"x64", "x86"}) {
            SCOPED_TRACE(architecture);
            const std::string project = std::string(architecture) + ".toml";
            ToolResult built = RunProgram(layout.tool, {project, "-o", "setup.exe", "--quiet"}, dir.path());
            ASSERT_EQ(0, built.exitCode) << built.err;
            EXPECT_EQ(architecture, ParseDump(RunTool({"--dump", "setup.exe"}, dir.path()).out)["architecture"]);
            ToolResult verified = RunTool({"verify", "setup.exe"}, dir.path());
            EXPECT_NE(std::string::npos, verified.out.find(std::string("PE headers: an ") + architecture + " program"))
                << verified.out;
            verified = RunTool({"verify", "--json", "setup.exe"}, dir.path());
            EXPECT_NE(std::string::npos, verified.out.find(std::string("\"architecture\": \"") + architecture + "\""))
                << verified.out;
        }
    }

    // Neither place holds the program: the message names both and the make
    // target that builds it.
    const std::string alone = PlaceTool(dir, "alone", {});
    ToolResult missing = RunProgram(alone, {"x86.toml", "-o", "none.exe", "--quiet"}, dir.path());
    EXPECT_EQ(1, missing.exitCode);
    for (const char* part : {"no x86 installer program at ", "/share/lanthorn/lanthorn-stub-x86.exe",
                             "/win32/lanthorn-stub.exe", "make win32", "--stub"}) {
        EXPECT_NE(std::string::npos, missing.err.find(part)) << part << "\n" << missing.err;
    }
    EXPECT_FALSE(dir.Exists("none.exe"));
}

TEST(ArchitectureTest, WhatTheInstallerCannotLoadIsRefused) {
    TempDir dir;
    dir.Write("x64.exe", Program(true));
    dir.Write("x86.exe", Program(false));
    dir.Write("x64.dll", Program(true));
    dir.Write("x86.dll", Program(false));
    dir.Write("anycpu.dll", ManagedProgram(1));
    dir.Write("managed32.dll", ManagedProgram(3));
    dir.Write("types.tlb", "MSFT\x02\x00\x01\x00 not a PE file");
    auto file = [](const char* source, const char* kind) {
        return std::string("[[files]]\nsource = \"") + source + "\"\nkind = \"" + kind + "\"\n";
    };
    struct Case {
        const char* what;
        std::string project;
        const char* stub;
        const char* error;  // null: built
    } cases[] = {
        {"x64 stub, x64 project", Project("", file("x64.dll", "com")), "x64.exe", nullptr},
        {"x86 stub for the default x64", Project(""), "x86.exe",
         "x86.exe is an installer program for x86; the project asks for x64 (install.architecture = \"x64\")"},
        {"x64 stub for x86", Project("architecture = \"x86\"\n"), "x64.exe",
         "x64.exe is an installer program for x64; the project asks for x86"},
        {"unknown architecture", Project("architecture = \"arm64\"\n"), "x64.exe",
         "p.toml:5: install.architecture: must be \"x64\" or \"x86\""},
        {"x86 COM server in x64", Project("", file("x86.dll", "com")), "x64.exe",
         "p.toml:6: files[0].source: " /* the path, then */},
        {"x86 COM server in x64, the reason", Project("", file("x86.dll", "com")), "x64.exe",
         "x86.dll is built for x86; a \"com\" file of an x64 installer (install.architecture) must be built for x64"},
        {"x64 type library DLL in x86", Project("architecture = \"x86\"\n", file("x64.dll", "typelib")), "x86.exe",
         "is built for x64; a \"typelib\" file of an x86 installer (install.architecture) must be built for x86"},
        {"x86 system file in x64", Project("", file("x86.dll", "system")), "x64.exe",
         "x86.dll is built for x86; a \"system\" file of an x64 installer"},
        {"managed code that needs 32 bits, in x64", Project("", file("managed32.dll", "system")), "x64.exe",
         "managed32.dll is built for x86"},
        {"managed code for any processor, in x64", Project("", file("anycpu.dll", "system")), "x64.exe", nullptr},
        {"managed code for any processor, in x86",
         Project("architecture = \"x86\"\n", file("anycpu.dll", "system")), "x86.exe", nullptr},
        {"a type library file", Project("", file("types.tlb", "typelib")), "x64.exe", nullptr},
        {"an x86 DLL installed as a plain file", Project("", file("x86.dll", "install")), "x64.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("p.toml", c.project);
        ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", c.stub, "--quiet"}, dir.path());
        if (!c.error) {
            EXPECT_EQ(0, built.exitCode) << built.err;
        } else {
            EXPECT_EQ(1, built.exitCode);
            EXPECT_NE(std::string::npos, built.err.find(c.error)) << built.err;
            EXPECT_FALSE(dir.Exists("setup.exe"));
        }
        unlink((dir / "setup.exe").c_str());
    }
}

}  // namespace
