// The self-removal batch and its checks. The batch runs elevated after the
// uninstaller ended, so what matters is that every path reaches the
// interpreter as it is (quoted, "%" doubled), that a path which cannot be
// written safely refuses the batch, that the delete loop ends, and that only
// the registered uninstaller in its folder removes itself. The batch's run
// itself is among the installer tests (tests/installer), under wine64.
#include <gtest/gtest.h>

#include "app/uninstall/SelfRemovalBatch.h"

namespace {

SelfRemovalPaths Usual() {
    SelfRemovalPaths p;
    p.uninstaller = "C:\\Program Files\\Product\\Uninstall\\Uninstall.exe";
    p.uninstallFolder = "C:\\Program Files\\Product\\Uninstall";
    p.installFolder = "C:\\Program Files\\Product";
    p.batchFolder = "C:\\Users\\Admin\\AppData\\Local\\Temp\\lanthorn-0123456789abcdef";
    p.systemFolder = "C:\\Windows\\system32";
    return p;
}

std::string Text(const SelfRemovalPaths& p, std::string* variables = nullptr) {
    String text;
    Array<String> assigned;
    EXPECT_TRUE(SelfRemovalBatchText(p, text, assigned));
    if (variables) {
        variables->clear();
        for (const String& variable : assigned) *variables += std::string(variable.CStr()) + "\n";
    } else {
        EXPECT_TRUE(assigned.IsEmpty());
    }
    return text.CStr();
}

TEST(SelfRemovalBatchTest, TheWholeBatch) {
    EXPECT_EQ(
        "@echo off\r\n"
        "cd /d \"C:\\Windows\\system32\"\r\n"
        "set lanthorn_tries=0\r\n"
        ":retry\r\n"
        "del /f /q \"C:\\Program Files\\Product\\Uninstall\\Uninstall.exe\" >nul 2>&1\r\n"
        "if exist \"C:\\Program Files\\Product\\Uninstall\\Uninstall.exe\" goto wait\r\n"
        "rmdir \"C:\\Program Files\\Product\\Uninstall\" >nul 2>&1\r\n"
        "if not exist \"C:\\Program Files\\Product\\Uninstall\" goto removed\r\n"
        ":wait\r\n"
        "set /a lanthorn_tries=lanthorn_tries+1\r\n"
        "if %lanthorn_tries% geq 30 goto removed\r\n"
        "\"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
        "goto retry\r\n"
        ":removed\r\n"
        "rmdir \"C:\\Program Files\\Product\" >nul 2>&1\r\n"
        "set \"lanthorn_batch_folder=C:\\Users\\Admin\\AppData\\Local\\Temp\\lanthorn-0123456789abcdef\"\r\n"
        "del /f /q \"%~f0\" & start \"\" /b \"C:\\Windows\\system32\\cmd.exe\" /d /q /c "
        "\"\"C:\\Windows\\system32\\ping.exe\" -n 3 127.0.0.1 >nul & rmdir \"%lanthorn_batch_folder%\"\"\r\n",
        Text(Usual()));
}

// The uninstaller directly in the installation folder: that folder is
// removed once, never "rmdir /s".
TEST(SelfRemovalBatchTest, OneFolderWhenTheUninstallerIsInTheInstallationFolder) {
    SelfRemovalPaths p = Usual();
    p.uninstaller = "C:\\Program Files\\Product\\Uninstall.exe";
    p.uninstallFolder = "C:\\Program Files\\Product";
    p.installFolder = "c:\\program files\\product\\";
    std::string text = Text(p);
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = text.find("\nrmdir \""); at != std::string::npos; at = text.find("\nrmdir \"", at + 1)) ++n;
        return n;
    }()) << text;
    EXPECT_NE(std::string::npos, text.find("rmdir \"C:\\Program Files\\Product\" >nul 2>&1\r\n"
                                           "if not exist \"C:\\Program Files\\Product\" goto removed\r\n"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("/s")) << text;
}

// The folders above the installation folder that the installation made
// follow it, deepest first, each only when empty; one that cannot be
// written safely refuses the batch like the other paths.
TEST(SelfRemovalBatchTest, FoldersAboveTheInstallationFolderFollowIt) {
    SelfRemovalPaths p = Usual();
    p.uninstaller = "C:\\Program Files\\Vendor\\Suite\\Product\\Uninstall\\Uninstall.exe";
    p.uninstallFolder = "C:\\Program Files\\Vendor\\Suite\\Product\\Uninstall";
    p.installFolder = "C:\\Program Files\\Vendor\\Suite\\Product";
    p.foldersAbove.Append(String("C:\\Program Files\\Vendor\\Suite"));
    p.foldersAbove.Append(String("C:\\Program Files\\Vendor 100%"));
    std::string text = Text(p);
    EXPECT_NE(std::string::npos, text.find(":removed\r\n"
                                           "rmdir \"C:\\Program Files\\Vendor\\Suite\\Product\" >nul 2>&1\r\n"
                                           "rmdir \"C:\\Program Files\\Vendor\\Suite\" >nul 2>&1\r\n"
                                           "rmdir \"C:\\Program Files\\Vendor 100%%\" >nul 2>&1\r\n"
                                           "set \"lanthorn_batch_folder="))
        << text;
    EXPECT_EQ(std::string::npos, text.find("/s")) << text;

    p.foldersAbove.Append(String("C:\\Program Files\\\"Vendor"));
    String refused;
    Array<String> variables;
    EXPECT_FALSE(SelfRemovalBatchText(p, refused, variables));
    EXPECT_TRUE(refused.IsEmpty());
}

// Each path as the batch holds it: "%" doubled (a path like "%PATH%" would
// otherwise be expanded), "&", "^" and blanks kept inside the quotes.
TEST(SelfRemovalBatchTest, PathsAreQuotedWithPercentDoubled) {
    struct Case {
        const char* name;
        String SelfRemovalPaths::*path;
        const char* value;
        const char* expected;
    } const cases[] = {
        {"uninstaller", &SelfRemovalPaths::uninstaller, "C:\\P %PATH%\\U\\Un&^.exe",
         "del /f /q \"C:\\P %%PATH%%\\U\\Un&^.exe\" >nul 2>&1\r\nif exist \"C:\\P %%PATH%%\\U\\Un&^.exe\" goto wait"},
        {"uninstall folder", &SelfRemovalPaths::uninstallFolder, "C:\\P\\100% (x)",
         "rmdir \"C:\\P\\100%% (x)\" >nul"},
        {"installation folder", &SelfRemovalPaths::installFolder, "C:\\A&B %x%", "rmdir \"C:\\A&B %%x%%\" >nul"},
        {"batch folder", &SelfRemovalPaths::batchFolder, "C:\\Temp %U%\\b&c",
         "set \"lanthorn_batch_folder=C:\\Temp %%U%%\\b&c\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfRemovalPaths p = Usual();
        p.*c.path = c.value;
        std::string text = Text(p);
        EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
    }
}

// The interpreter reads its file in the OEM code page: a path outside ASCII
// stands in the file as a variable that the interpreter's environment
// holds, as it is ("%" not doubled there), and the file stays ASCII.
TEST(SelfRemovalBatchTest, PathsOutsideAsciiReachTheBatchAsVariables) {
    struct Case {
        const char* name;
        String SelfRemovalPaths::*path;
        const char* value;
        const char* expected;
        const char* variable;
    } const cases[] = {
        {"uninstaller", &SelfRemovalPaths::uninstaller, "C:\\Привет 100%\\U\\Удалить.exe",
         "del /f /q \"%lanthorn_uninstaller%\" >nul 2>&1\r\nif exist \"%lanthorn_uninstaller%\" goto wait",
         "lanthorn_uninstaller=C:\\Привет 100%\\U\\Удалить.exe\n"},
        {"uninstall folder", &SelfRemovalPaths::uninstallFolder, "C:\\説明書\\U",
         "rmdir \"%lanthorn_uninstall_folder%\" >nul 2>&1\r\nif not exist \"%lanthorn_uninstall_folder%\" goto removed",
         "lanthorn_uninstall_folder=C:\\説明書\\U\n"},
        {"installation folder", &SelfRemovalPaths::installFolder, "C:\\Zażółć gęślą",
         "rmdir \"%lanthorn_install_folder%\" >nul", "lanthorn_install_folder=C:\\Zażółć gęślą\n"},
        {"batch folder", &SelfRemovalPaths::batchFolder, "C:\\Users\\ملف\\Temp\\lanthorn-1",
         "rmdir \"%lanthorn_batch_folder%\"", "lanthorn_batch_folder=C:\\Users\\ملف\\Temp\\lanthorn-1\n"},
        {"system folder", &SelfRemovalPaths::systemFolder, "C:\\Ελληνικά\\system32",
         "cd /d \"%lanthorn_system%\"\r\n", "lanthorn_cmd=C:\\Ελληνικά\\system32\\cmd.exe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfRemovalPaths p = Usual();
        p.*c.path = c.value;
        std::string variables;
        std::string text = Text(p, &variables);
        EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
        EXPECT_NE(std::string::npos, variables.find(c.variable)) << variables;
        for (unsigned char ch : text) ASSERT_LT(ch, 0x80) << text;
    }
    SelfRemovalPaths p = Usual();
    p.foldersAbove.Append(String("C:\\Program Files\\Привет"));
    std::string variables;
    EXPECT_NE(std::string::npos, Text(p, &variables).find("rmdir \"%lanthorn_above_1%\" >nul"));
    EXPECT_EQ("lanthorn_above_1=C:\\Program Files\\Привет\n", variables);
}

// A path holding a double quote would end its quoting and run the rest as
// commands: the batch is refused. So is a blank path, and a system folder
// with a character the interpreter acts on where it stands unquoted.
TEST(SelfRemovalBatchTest, UnsafePathsRefuseTheBatch) {
    struct Case {
        const char* name;
        String SelfRemovalPaths::*path;
        const char* value;
    } const cases[] = {
        {"uninstaller with a quote", &SelfRemovalPaths::uninstaller, "C:\\P\\U\" & del /q C:\\x & \".exe"},
        {"uninstall folder with a quote", &SelfRemovalPaths::uninstallFolder, "C:\\P\\\"U"},
        {"installation folder with a quote", &SelfRemovalPaths::installFolder, "C:\\\"P"},
        {"batch folder with a quote", &SelfRemovalPaths::batchFolder, "C:\\T\\\"b"},
        {"system folder with a quote", &SelfRemovalPaths::systemFolder, "C:\\W\"s"},
        {"blank uninstaller", &SelfRemovalPaths::uninstaller, ""},
        {"blank installation folder", &SelfRemovalPaths::installFolder, "  "},
        {"blank batch folder", &SelfRemovalPaths::batchFolder, ""},
        {"system folder with &", &SelfRemovalPaths::systemFolder, "C:\\W&x\\system32"},
        {"system folder with %", &SelfRemovalPaths::systemFolder, "C:\\%W%\\system32"},
        {"system folder with a bracket", &SelfRemovalPaths::systemFolder, "C:\\W (x)\\system32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfRemovalPaths p = Usual();
        p.*c.path = c.value;
        String text("left over");
        Array<String> variables;
        EXPECT_FALSE(SelfRemovalBatchText(p, text, variables));
        EXPECT_TRUE(text.IsEmpty());
    }
}

TEST(SelfRemovalBatchTest, CommandLine) {
    EXPECT_EQ("\"C:\\Windows\\system32\\cmd.exe\" /d /q /c \"\"C:\\Temp a&b\\lanthorn-1\\remove.bat\"\"",
              std::string(SelfRemovalCommandLine("C:\\Windows\\system32", "C:\\Temp a&b\\lanthorn-1\\remove.bat").CStr()));
    EXPECT_TRUE(SelfRemovalCommandLine("C:\\Windows\\system32", "C:\\T\"\\remove.bat").IsEmpty());
    EXPECT_TRUE(SelfRemovalCommandLine("", "C:\\T\\remove.bat").IsEmpty());
}

TEST(SelfRemovalBatchTest, ProgramOfTheUninstallString) {
    const struct {
        const char* command;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\P\\Uninstall\\Uninstall.exe\" /u:\"P\"", "C:\\Program Files\\P\\Uninstall\\Uninstall.exe"},
        {"  \"C:\\P\\U.exe\"", "C:\\P\\U.exe"},
        {"C:\\P\\U.exe /u:\"P\"", "C:\\P\\U.exe"},
        {"C:\\P\\U.exe", "C:\\P\\U.exe"},
        {"\"C:\\P\\U.exe", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.program, std::string(ProgramOfCommand(c.command).CStr())) << c.command;
    }
}

// Only the uninstaller the key names, in the folder the key records,
// removes itself; a copy elsewhere (a download, the desktop) never does.
TEST(SelfRemovalBatchTest, OnlyTheRegisteredUninstallerRemovesItself) {
    const char* registered = "C:\\Program Files\\P\\Uninstall\\Uninstall.exe";
    const char* folder = "C:\\Program Files\\P\\Uninstall";
    const struct {
        const char* running;
        const char* registered;
        const char* folder;
        bool removes;
    } cases[] = {
        {registered, registered, folder, true},
        {"c:\\program files\\p\\uninstall\\UNINSTALL.EXE", registered, folder, true},
        {registered, registered, "C:\\Program Files\\P\\Uninstall\\", true},
        {"C:\\Users\\A\\Desktop\\Uninstall.exe", registered, folder, false},
        {"C:\\Users\\A\\Downloads\\setup.exe", registered, folder, false},
        {"C:\\Program Files\\P\\Uninstall\\Copy.exe", registered, folder, false},
        // The key names a file outside its own uninstall folder.
        {"C:\\Temp\\Uninstall.exe", "C:\\Temp\\Uninstall.exe", folder, false},
        {registered, registered, "C:\\Program Files\\P", false},
        {registered, "", folder, false},
        {registered, registered, "", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.removes, IsRegisteredUninstaller(c.running, c.registered, c.folder))
            << c.running << " | " << c.registered << " | " << c.folder;
    }
}

}  // namespace
