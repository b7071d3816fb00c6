// lanthorn-build end to end: a project is built, then read back with
// --dump (the installer's own readers), and every value must be what the
// project said. Also the defaults of a minimal project, the limits, errors
// naming file, line and key with nothing written, byte-identical rebuilds,
// volumes and the uninstaller image; the listing and verify as JSON.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BuilderFixture.h"
#include "builder/tool/Windows1252.h"
#include "format/InstallerSettings.h"
#include "format/PasswordHash.h"
#include "format/PayloadContainer.h"
#include "format/PayloadWriter.h"
#include "payload/PayloadFixture.h"
#include "support/DibFixture.h"

using namespace builder_test;

namespace {

// Where the builder starts the payload: the next page of the file.
size_t PageAligned(size_t size) { return (size + 0xFFF) & ~size_t(0xFFF); }

// This is a raw string, so C++ leaves the backslashes alone and the TOML reader resolves them:
// "Example\\Rich" here is Example\Rich once read. The paths it names are the ones WriteRichProject
// creates beside the project. SameInputsGiveTheSameBytes edits the first "compress = false" in
// this text, so no other occurrence may come before the one in the [archive] table.
const char kRichProject[] = R"TOML(# A project that sets every group of settings, its texts in the
# installer's older form (Windows-1252).
[build]
text_encoding = "windows-1252"

[product]
name = "Rich Product"
version = "2.15"
publisher = "Example Ltd"
description = "An example"
registry_key = "Example\\Rich"
master_product = "Master"
minimum_version = "1.0"
warning_version = "1.5"
excluded_systems = ["Windows95", "Windows98", 64]
admin = "ask"

[install]
directory = "%ProgramsDir%\\Rich"
start_menu_folder = "Example\\Rich"
shared_folder = "Example Shared"
shortcut_mode = "current-user"
previous_location_value = "\\HKLM\\Software\\Example\\Dir"
desktop_folder = "Rich Tools"
desktop_folder_icon = "folder.ico"
root_shortcut_target = "%InstallDir%\\rich.exe"
root_shortcut_name = "<product>"
password = "Open Sesame"
password_iterations = 2000

[uninstall]
subfolder = "uninst"
file_name = "remove.exe"
key_name = "RichKey"
file_time = "2024-03-05 14:07:09"
patch = { position = 100, bytes = "deadBEEF" }

[wizard]
license = ["First page\nwith two lines", { file = "license.txt" }]
readme = { file = "readme.txt" }
side_picture_frame = "border"
progress_position = "bottom-right"
minimum_message_time = 9999
back_button = false
confirm_cancel = false
browse_appends_folder = false
allow_no_start_menu = true

[summary]
open_item = "%InstallDir%\\readme.txt"
run_program = "%InstallDir%\\rich.exe"
open_page = "https://example.com/"

[notify]
new = "https://example.com/new?v=%version%"
upgrade = "https://example.com/upgrade"
reinstall = "https://example.com/reinstall"
uninstall = "https://example.com/uninstall"

[background]
taskbar_text = "Installing Rich"
title = "Rich Product 2"
title_size = 1.5
title_color = "#FF8000"
title_shadow = 3
title_position = "bottom-right"
title_font = "Tahoma,Arial"
top_color = "#102030"
bottom_color = "#405060"
bitmap = "back.bmp"
bitmap_size = 50
stretch = "tile"
transparent_index = 7

[background.subtitle]
position = "top-center"
color = "#00FF00"
size = 0.75
text = "Subtitle"
font = "Courier New"

[batches]
pre_install = "echo pre"
post_install = { file = "post.bat" }
exit = "echo exit"
uninstall1 = "echo u1"
uninstall2 = "echo u2"
upgrade = "echo upgrade"
reinstall = "echo reinstall"

[archive]
compress = false
block_size = 4096

[flags]
RequireMasterProduct = true
AskInstallDirectory = false
AskStartMenuFolder = true
NoGreeting = true
DetailedLog = true
GrantSharedDirectoryRights = true

[strings]
languages = ["Deutsch", "English", "Français"]

[strings.English]
0 = "Rich <product> Setup"
97 = "An extra text"

[strings.Deutsch]
0 = "Installation von <product>"

[[files]]
source = "bin/rich.exe"
kind = "install"
desktop_shortcut = true
start_menu_shortcut = true
shortcut_title = "Rich"
shortcut_icon = "rich.ico"
shortcut_arguments = "--start"
shortcut_working_folder = "%InstallDir%"
time = "2023-01-02 03:04:05"
attributes = ["readonly", "archive"]

[[files]]
source = "bin/*.dll"
kind = "com"
version = "1.2.3.4"
overwrite = "unless-newer"
permanent = true
destination = "%SystemDir%\\"
time = "none"

[[files]]
source = "docs"
folder = "doc"
exclude = ["*.bak"]
uninstall_folder = true

[[files]]
source = "fonts/rich.ttf"
name = "RichFont.ttf"
kind = "font"
font_name = "Rich Regular (TrueType)"
overwrite = "if-missing"

[[delete]]
pattern = "%InstallDir%\\*.tmp"
when = "size-at-least"
value = 100
at_restart = true

[[associations]]
extension = ".rich"
document_type = "!RichDoc"
description = "Rich document"
verb = "open"
verb_text = "&Open with Rich"
command = "\"%InstallDir%\\rich.exe\" \"%1\""
language = "English"
icon = "%InstallDir%\\rich.exe,0"

[[shortcuts]]
target = "%InstallDir%\\doc\\manual.txt"
title = "Manual"
desktop = true
start_menu = false
startup = true
folder = "%AppDataDir%"
permanent = true

[[registry]]
path = "\\HKLM\\Software\\Example\\Rich\\Count"
type = "dword"
data = 17

[[registry]]
path = "Comments"
data = "Installed by Lanthorn"

[[autoclose]]
class = "RichWindow"
title = "Rich"
keep_for_uninstall = true

[[firewall]]
program = "%InstallDir%\\rich.exe"
name = "Rich"

[[firewall]]
port = 8080
name = "Rich Server"
protocols = ["tcp"]
keep = true
)TOML";

// Takes the path as it stands, where dir.Read takes a name below the temporary folder; the stub's
// path from StubFor is read with it. Binary mode keeps CR and NUL bytes as they are. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadPath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A bitmap file around packed bitmap bytes: "BM", the file size, two
// reserved words and the offset of the pixels (not checked by readers).
std::string BitmapFile(const std::string& packed) {
    // The 14 bytes added are 2 for "BM", 4 for the size, 4 reserved and 4 for the pixel offset.
    // The size is written low byte first and includes this header: for 56 packed bytes it is 70,
    // stored as 46 00 00 00. The reading side is expected to drop the header again, which is why
    // the listing gives "56" for backgroundBitmap.
    std::string file = "BM";
    uint32_t size = uint32_t(packed.size() + 14);
    for (int i = 0; i < 4; ++i) file += char((size >> (8 * i)) & 0xFF);
    file += std::string(4, '\0');
    // The length is passed because the literal holds NUL bytes; without it the string would end
    // after the first byte. 0x36 is 54, the 14 bytes of file header and a 40-byte bitmap header.
    file += std::string("\x36\0\0\0", 4);
    return file + packed;
}

// Lays out the files that kRichProject names, with contents chosen for what the tests check:
// sizes, line ends, sort order and one excluded file. Changing a content here changes expected
// values in RichProjectReadsBackAsWritten.
void WriteRichProject(const TempDir& dir) {
    dir.Write("project/project.toml", kRichProject);
    // The NUL in the middle shows that binary data is not cut short. The explicit length counts 4
    // + 1 + 4 bytes, and the listing is expected to give this 9 for desktopFolderIcon.
    dir.Write("project/folder.ico", std::string("ICON\0data", 9));
    dir.Write("project/license.txt", "Second licence page from a file.\r\n");
    // Ends in a bare LF, while the licence file above ends in CR LF. Both are expected back with
    // CR LF, so one shows the conversion and the other shows that an existing CR is not doubled.
    dir.Write("project/readme.txt", "Read me.\n");
    dir.Write("project/post.bat", "echo post\r\n");
    dir.Write("project/back.bmp", BitmapFile(dib_fixture::InfoBitmap().Bytes()));
    // These 15 bytes are the size expected for file[0].
    dir.Write("project/bin/rich.exe", "MZ rich program");
    dir.Write("project/bin/b.dll", "second dll");
    dir.Write("project/bin/a.dll", "first dll");
    dir.Write("project/docs/manual.txt", "manual");
    // Matches exclude = ["*.bak"] of the docs entry. If it were packed there would be a seventh
    // file, and the check that file[6] is absent would fail.
    dir.Write("project/docs/old.bak", "excluded");
    dir.Write("project/docs/more/notes.txt", "notes");
    dir.Write("project/fonts/rich.ttf", "font");
}

// Builds setup.exe in the temporary folder and returns its listing as a map from key to value.
// Failures are reported with EXPECT because the ASSERT macros need a function that returns void,
// so a failed build still goes on to the dump. Callers that index the map get an empty string for
// a key the listing lacks.
std::map<std::string, std::string> BuildAndDump(const TempDir& dir, const std::string& project,
                                                std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {project, "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolResult built = RunTool(args, dir.path());
    EXPECT_EQ(0, built.exitCode) << built.err;
    ToolResult dumped = RunTool({"--dump", "setup.exe"}, dir.path());
    EXPECT_EQ(0, dumped.exitCode) << dumped.err;
    return ParseDump(dumped.out);
}

// Compares the listing of the rich project with a table of keys and texts. The listing shows
// stored numbers where the project has names, so the table also fixes those numbers, such as 6 for
// "bottom-right" both for the progress dialog and for the title.
TEST(BuilderTest, RichProjectReadsBackAsWritten) {
    TempDir dir;
    WriteRichProject(dir);
    std::map<std::string, std::string> d = BuildAndDump(dir, "project/project.toml");
    // Some values are sums. excludedSystems 0x4C is the 64 given as a number plus 12 for the two
    // named systems. The attributes 0x21 are read-only, 1, and archive, 0x20. The count of strings
    // is 98 because the highest number given is 97 and counting starts at 0, which leaves number
    // 96 as an empty filler.
    struct Expect {
        // The keys are spelled as ParseDump returns them, with [i] for list elements counted from
        // 0. The file indexes follow the order of the [[files]] tables, with each pattern or
        // folder expanded in place: rich.exe is 0, the two libraries 1 and 2, the two documents 3
        // and 4, the font 5.
        const char* key;
        // The values are in the installer's Windows-1252 bytes, hence \xE7 in the third language.
        // That literal is split in two because a hex escape takes in all the hex digits that
        // follow it, and the "a" after it is one. The single extension record holds the wizard
        // switches, since a stored archive adds no codec record.
        const char* value;
    } expected[] = {
        {"productName", "Rich Product"},
        {"productVersion", "2.15"},
        {"publisher", "Example Ltd"},
        {"description", "An example"},
        {"productRegistry", "Example\\Rich"},
        {"masterProductName", "Master"},
        {"minimumVersion", "1.0"},
        {"warningVersion", "1.5"},
        {"excludedSystems", "0x0000004C"},
        {"adminRequirement", "2"},
        {"defaultDirectory", "%ProgramsDir%\\Rich"},
        {"startMenuFolder", "Example\\Rich"},
        {"sharedPath", "Example Shared"},
        {"shortcutMode", "0"},
        {"previousLocationValue", "\\HKLM\\Software\\Example\\Dir"},
        {"desktopFolderName", "Rich Tools"},
        {"desktopFolderIcon", "9"},
        {"rootShortcutTarget", "%InstallDir%\\rich.exe"},
        {"rootShortcutName", "<product>"},
        {"uninstallSubdir", "uninst"},
        {"uninstallerFileName", "remove.exe"},
        {"uninstallKeyName", "RichKey"},
        {"uninstallerTime", "2024-03-05 14:07:09"},
        {"uninstallerPatchPosition", "100"},
        {"uninstallerPatchBytes", "deadbeef"},
        {"licenseTexts", "2"},
        {"licenseTexts[0]", "First page\r\nwith two lines"},
        {"licenseTexts[1]", "Second licence page from a file.\r\n"},
        {"readmeTexts", "1"},
        {"readmeTexts[0]", "Read me.\r\n"},
        {"sidePictureFrame", "2"},
        {"progressDialogPosition", "6"},
        {"minimumMessageTime", "9999"},
        {"summaryOpenItem", "%InstallDir%\\readme.txt"},
        {"summaryRunProgram", "%InstallDir%\\rich.exe"},
        {"summaryOpenPage", "https://example.com/"},
        {"notifyUrlNew", "https://example.com/new?v=%version%"},
        {"notifyUrlUpgrade", "https://example.com/upgrade"},
        {"notifyUrlReinstall", "https://example.com/reinstall"},
        {"notifyUrlUninstall", "https://example.com/uninstall"},
        {"taskbarText", "Installing Rich"},
        {"titleText", "Rich Product 2"},
        {"titleSize", "1.5"},
        {"titleColor", "#FF8000"},
        {"titleShadow", "3"},
        {"titlePosition", "6"},
        {"titleFont", "Tahoma,Arial"},
        {"topColor", "#102030"},
        {"bottomColor", "#405060"},
        {"monoColor", "false"},
        {"backgroundBitmap", "56"},
        {"bitmapSize", "50"},
        {"stretchMode", "3"},
        {"bitmapTransparentIndex", "7"},
        {"subtitlePosition", "2"},
        {"subtitleColor", "#00FF00"},
        {"subtitleSize", "0.75"},
        {"subtitleText", "Subtitle"},
        {"subtitleFont", "Courier New"},
        {"preInstallBatch", "echo pre"},
        {"postInstallBatch", "echo post\r\n"},
        {"exitBatch", "echo exit"},
        {"uninstallBatch1", "echo u1"},
        {"uninstallBatch2", "echo u2"},
        {"upgradeBatch", "echo upgrade"},
        {"reinstallBatch", "echo reinstall"},
        {"archiveInFile", "false"},
        {"archiveDigest", "none"},
        {"flags.RequireMasterProduct", "true"},
        {"flags.NoGreeting", "true"},
        {"flags.DetailedLog", "true"},
        {"flags.GrantSharedDirectoryRights", "true"},
        {"flags.CreateUninstaller", "true"},
        {"flags.VerifyChecksums", "true"},
        {"deletionRules", "1"},
        {"deletionRules[0].pattern", "%InstallDir%\\*.tmp"},
        {"deletionRules[0].condition", "5"},
        {"deletionRules[0].value", "100"},
        {"deletionRules[0].flags", "0x00000002"},
        {"associations", "1"},
        {"associations[0].flags", "0x00000001"},
        {"associations[0].extension", ".rich"},
        {"associations[0].documentType", "!RichDoc"},
        {"associations[0].description", "Rich document"},
        {"associations[0].verb", "open"},
        {"associations[0].verbText", "&Open with Rich"},
        {"associations[0].command", "\"%InstallDir%\\rich.exe\" \"%1\""},
        {"associations[0].language", "English"},
        {"associations[0].icon", "%InstallDir%\\rich.exe,0"},
        {"shortcuts", "1"},
        {"shortcuts[0].target", "%InstallDir%\\doc\\manual.txt"},
        {"shortcuts[0].title", "Manual"},
        {"shortcuts[0].desktop", "true"},
        {"shortcuts[0].startMenu", "false"},
        {"shortcuts[0].startup", "true"},
        {"shortcuts[0].folder", "%AppDataDir%"},
        {"shortcuts[0].permanent", "true"},
        {"registryValues", "2"},
        {"registryValues[0].path", "\\HKLM\\Software\\Example\\Rich\\Count"},
        {"registryValues[0].type", "4"},
        {"registryValues[0].data", "17"},
        {"registryValues[1].path", "Comments"},
        {"registryValues[1].type", "1"},
        {"registryValues[1].data", "Installed by Lanthorn"},
        {"autoClose", "1"},
        {"autoClose[0].windowClass", "RichWindow"},
        {"autoClose[0].windowTitle", "Rich"},
        {"autoClose[0].flags", "0x00000003"},
        {"firewallList", "%InstallDir%\\rich.exe;Rich;0;0\r\n8080;Rich Server;1;1\r\n"},
        {"languages", "3"},
        {"languages[0]", "Deutsch"},
        {"languages[1]", "English"},
        {"languages[2]", "Fran\xE7" "ais"},
        {"defaultLanguage", "1"},
        {"strings", "98"},
        {"string.English.0", "Rich <product> Setup"},
        {"string.English.97", "An extra text"},
        {"string.English.96", ""},
        {"extension", "1"},
        {"extension[0].name", "WizardSwitches"},
        {"extension[0].value",
         "back_button = false, confirm_cancel = false, browse_appends_folder = false, allow_no_start_menu = true"},
        {"string.Deutsch.0", "Installation von <product>"},
        {"string.Deutsch.49", "Cancel"},  // not translated: the English text
        {"string.English.26", "Please insert disk %d of the installation into drive %c:."},
        {"fileCount", "6"},
        {"file[0].name", "rich.exe"},
        {"file[0].kind", "0"},
        {"file[0].flags", "0x00000003"},
        {"file[0].attributes", "0x00000021"},
        {"file[0].time", "2023-01-02 03:04:05"},
        {"file[0].description", "Rich"},
        {"file[0].shortcutIcon", "rich.ico"},
        {"file[0].shortcutArguments", "--start"},
        {"file[0].shortcutWorkingFolder", "%InstallDir%"},
        {"file[0].size", "15"},
        {"file[1].name", "a.dll"},
        {"file[1].kind", "7"},
        {"file[1].flags", "0x00000030"},
        {"file[1].description", "1.2.3.4"},
        {"file[1].destination", "%SystemDir%\\"},
        {"file[1].time", "none"},
        {"file[2].name", "b.dll"},
        {"file[3].name", "doc\\manual.txt"},
        {"file[3].flags", "0x00000040"},
        {"file[4].name", "doc\\more\\notes.txt"},
        {"file[5].name", "RichFont.ttf"},
        {"file[5].kind", "4"},
        {"file[5].flags", "0x0000000C"},
        {"file[5].description", "Rich Regular (TrueType)"},
    };
    for (const Expect& e : expected) {
        // Uses find and not the index operator, so a key missing from the listing fails here by
        // name. It is an ASSERT because the next line dereferences the iterator.
        auto found = d.find(e.key);
        ASSERT_NE(d.end(), found) << e.key;
        EXPECT_EQ(e.value, found->second) << e.key;
    }
    // The listing has no entry after file[5], so the .bak file was left out and nothing was packed
    // twice.
    EXPECT_EQ(d.end(), d.find("file[6].name"));
    // A flag that is off has no line in the listing, so its absence is the check. This one is on
    // by default, as the minimal project shows, and the rich project switches it off; the next
    // flag is off because of compress = false.
    EXPECT_EQ(d.end(), d.find("flags.AskInstallDirectory"));
    EXPECT_EQ(d.end(), d.find("flags.CompressedArchive"));

    // The password is stored as a hash that only the password matches.
    const std::string& stored = d["password"];
    // A result of 0 means the text starts with this prefix. The 2000 in it is password_iterations
    // of the project.
    EXPECT_EQ(0u, stored.find("$pbkdf2-sha256$2000$"));
    EXPECT_EQ(std::string::npos, stored.find("Sesame"));
    EXPECT_TRUE(PasswordMatches("Open Sesame", String(stored.c_str())));
    // The same words in lower case must fail, so the comparison keeps case.
    EXPECT_FALSE(PasswordMatches("open sesame", String(stored.c_str())));
}

TEST(BuilderTest, MinimalProjectGetsTheDefaults) {
    TempDir dir;
    // Sets just the name, the version and one file, so the values checked below come from the
    // builder's defaults or are derived from these three.
    dir.Write("p.toml", "[product]\nname = \"Mini\"\nversion = \"1\"\n[[files]]\nsource = \"a.txt\"\n");
    dir.Write("a.txt", "a");
    std::map<std::string, std::string> d = BuildAndDump(dir, "p.toml");
    EXPECT_EQ("Mini", d["productName"]);
    // Derived from the product name; the rich project overrides it with taskbar_text.
    EXPECT_EQ("Mini Setup", d["taskbarText"]);
    EXPECT_EQ("setup", d["volumeBaseName"]);
    EXPECT_EQ("Uninstall.exe", d["uninstallerFileName"]);
    EXPECT_EQ("true", d["flags.CreateUninstaller"]);
    EXPECT_EQ("true", d["flags.AskInstallDirectory"]);
    EXPECT_EQ("true", d["flags.ShowProgressDialog"]);
    EXPECT_EQ("true", d["flags.CompressedArchive"]);
    EXPECT_EQ("1", d["languages"]);
    EXPECT_EQ("English", d["languages[0]"]);
    // One more than the highest default number, 94. The loop below leaves out 60, 63 and 64, which
    // are therefore not required to have a text.
    EXPECT_EQ("95", d["strings"]);
    // Every numbered text the system shows has an English default.
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                  27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
                  52, 53, 54, 55, 56, 57, 58, 59, 61, 62, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
                  80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94}) {
        // A number missing from the listing gives an empty string through the index operator, so a
        // missing text and an empty one both fail here.
        EXPECT_FALSE(d["string.English." + std::to_string(n)].empty()) << n;
    }
    EXPECT_EQ("", d["password"]);
    EXPECT_EQ("a.txt", d["file[0].name"]);
}

// Runs each small project through a build of its own and checks either one error text or one value
// of the listing. The limits come in pairs, such as 20 pages that build and 21 that do not, so
// that a limit moved by one in either direction is noticed.
TEST(BuilderTest, LimitsOfTheSettings) {
    struct Case {
        const char* what;
        std::string project;
        // Looked for anywhere in the error output, so a case may give just the middle of a
        // message. The window cases show how the limits depend on each other: 3000000 lies between
        // 2^21 and 2^22 and is no power of two, 268435456 is twice the largest window, and a
        // window of 1048576 also becomes the upper limit of block_size.
        const char* error;  // null: builds
        // Null together with the value in the cases that expect an error, which leave the loop
        // before either is used. An empty value stands for a key that must be absent, as with
        // flags.ZstdArchive under the classic codec.
        const char* key;
        // The two "flags" values belong together: 0x80080001400000AE less 0x80080000400000AA is
        // 0x100000004, the two bits cleared by the case that turns off CreateUninstaller and
        // VerifyChecksums. A change to the default flags therefore needs both numbers changed.
        const char* value;
    } cases[] = {
        {"20 licence pages", "[wizard]\nlicense = [" + [] {
             // The function is defined and called in place to build a long project text inside the
             // table. The comma left after the last page is allowed in a TOML array.
             std::string pages;
             for (int i = 0; i < 20; ++i) pages += "\"page\", ";
             return pages;
         }() + "]\n", nullptr, "licenseTexts", "20"},
        {"21 licence pages", "[wizard]\nlicense = [" + [] {
             std::string pages;
             for (int i = 0; i < 21; ++i) pages += "\"page\", ";
             return pages;
         }() + "]\n", "p.toml:6: wizard.license: at most 20 pages", nullptr, nullptr},
        {"1001 deletion rules", [] {
             std::string rules;
             // Each rule gets a pattern of its own, x0 to x1000, so the count would stay at 1001
             // even if equal rules were merged.
             for (int i = 0; i < 1001; ++i) rules += "[[delete]]\npattern = \"x" + std::to_string(i) + "\"\n";
             return rules;
         }(), nullptr, "deletionRules", "1001"},
        {"1002 deletion rules", [] {
             std::string rules;
             for (int i = 0; i < 1002; ++i) rules += "[[delete]]\npattern = \"x" + std::to_string(i) + "\"\n";
             return rules;
         }(), "delete: at most 1001 rules", nullptr, nullptr},
        {"1000 auto-close entries", [] {
             std::string entries;
             // The entries are all alike, and 1000 of them are still expected in the listing, so
             // duplicates count one by one.
             for (int i = 0; i < 1000; ++i) entries += "[[autoclose]]\nclass = \"c\"\n";
             return entries;
         }(), nullptr, "autoClose", "1000"},
        {"1001 auto-close entries", [] {
             std::string entries;
             for (int i = 0; i < 1001; ++i) entries += "[[autoclose]]\nclass = \"c\"\n";
             return entries;
         }(), "autoclose: at most 1000 entries", nullptr, nullptr},
        {"language selection", "[strings]\nlanguages = [\"Deutsch\", \"English\", \"Francais\"]\n", nullptr,
         "defaultLanguage", "1"},
        {"english in lower case is no default", "[strings]\nlanguages = [\"Deutsch\", \"english\"]\n", nullptr,
         "defaultLanguage", "0"},
        {"one colour", "[background]\ntop_color = \"#123456\"\nbottom_color = \"#123456\"\n", nullptr, "monoColor",
         "true"},
        {"flags cleared", "[flags]\nCreateUninstaller = false\nVerifyChecksums = false\n", nullptr, "flags",
         "0x80080000400000AA"},
        {"standard exit codes", "[install]\nexit_codes = \"standard\"\n", nullptr, "flags.StandardExitCodes",
         "true"},
        {"classic exit codes", "[install]\nexit_codes = \"classic\"\n", nullptr, "flags", "0x80080001400000AE"},
        {"exit codes of no style", "[install]\nexit_codes = \"msi\"\n",
         "install.exit_codes: must be one of \"classic\"", nullptr, nullptr},
        // The wizard's switches travel in a record only where they differ
        // from their defaults (after the archive codec's record, tag 2).
        {"the defaults given", "[wizard]\nback_button = true\nconfirm_cancel = true\nbrowse_appends_folder = true\n"
         "allow_no_start_menu = false\n", nullptr, "extension", "1"},
        {"no Back", "[wizard]\nback_button = false\n", nullptr, "extension[1].value",
         "back_button = false, confirm_cancel = true, browse_appends_folder = true, allow_no_start_menu = false"},
        {"Cancel without a question, Browse replacing the folder",
         "[wizard]\nconfirm_cancel = false\nbrowse_appends_folder = false\n", nullptr, "extension[1].value",
         "back_button = true, confirm_cancel = false, browse_appends_folder = false, allow_no_start_menu = false"},
        {"shortcuts refusable", "[wizard]\nallow_no_start_menu = true\n[flags]\nAskStartMenuFolder = true\n", nullptr,
         "extension[1].value",
         "back_button = true, confirm_cancel = true, browse_appends_folder = true, allow_no_start_menu = true"},
        {"shortcuts refusable without the Start-menu page", "[wizard]\nallow_no_start_menu = true\n",
         "p.toml:6: wizard.allow_no_start_menu: needs flags.AskStartMenuFolder = true", nullptr, nullptr},
        {"a switch that is no boolean", "[wizard]\nback_button = \"no\"\n",
         "p.toml:6: wizard.back_button: expected true or false", nullptr, nullptr},
        {"exit codes through the flags", "[flags]\nStandardExitCodes = true\n",
         "flags.StandardExitCodes: set by install.exit_codes", nullptr, nullptr},
        // The archive's codec: zstd by default, with its level, window and
        // layout in the settings extension; classic as it always was.
        {"zstd by default", "", nullptr, "extension[0].value", "window 8388608, chained, level 19"},
        {"zstd names its flag", "", nullptr, "flags.ZstdArchive", "true"},
        {"classic codec", "[archive]\ncodec = \"classic\"\n", nullptr, "codec", "classic"},
        {"classic codec has no zstd flag", "[archive]\ncodec = \"classic\"\n", nullptr, "flags.ZstdArchive", ""},
        {"classic codec records nothing", "[archive]\ncodec = \"classic\"\n", nullptr, "extension", "0"},
        {"stored archive", "[archive]\ncompress = false\n", nullptr, "codec", "stored"},
        {"zstd level 22", "[archive]\nlevel = 22\n", nullptr, "level", "22"},
        {"zstd level 23", "[archive]\nlevel = 23\n", "archive.level: must be from 1 to 22", nullptr, nullptr},
        {"classic level 10", "[archive]\ncodec = \"classic\"\nlevel = 10\n", "archive.level: must be from 1 to 9",
         nullptr, nullptr},
        {"32 MiB window", "[archive]\nwindow = 33554432\n", nullptr, "window", "33554432"},
        {"window of no power of two", "[archive]\nwindow = 3000000\n", "archive.window: must be a power of two",
         nullptr, nullptr},
        {"window over 128 MiB", "[archive]\nwindow = 268435456\n", "archive.window: must be from 1048576 to 134217728",
         nullptr, nullptr},
        {"window of the classic codec", "[archive]\ncodec = \"classic\"\nwindow = 1048576\n",
         "archive.window: only with codec = \"zstd\"", nullptr, nullptr},
        {"independent frames", "[archive]\nlayout = \"independent\"\n", nullptr, "layout", "independent"},
        {"layout of no name", "[archive]\nlayout = \"solid\"\n", "archive.layout: must be one of", nullptr, nullptr},
        {"blocks larger than the window", "[archive]\nwindow = 1048576\nblock_size = 2097152\n",
         "archive.block_size: must be from 4096 to 1048576", nullptr, nullptr},
        {"codec through the flags", "[flags]\nZstdArchive = true\n", "flags.ZstdArchive: set by archive.codec", nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the setup.exe of one case cannot hide a missing output or
        // a wrongly written one in the next.
        TempDir dir;
        dir.Write("p.toml", "[product]\nname = \"X\"\nversion = \"1\"\n\n" + c.project);
        ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
        if (c.error) {
            EXPECT_EQ(1, built.exitCode);
            EXPECT_NE(std::string::npos, built.err.find(c.error)) << built.err;
            EXPECT_FALSE(dir.Exists("setup.exe"));
            // A refused project has no installer to list.
            continue;
        }
        // Ends the whole test on failure, not just this case, so later cases do not run after a
        // build that should have worked.
        ASSERT_EQ(0, built.exitCode) << built.err;
        std::map<std::string, std::string> d = ParseDump(RunTool({"--dump", "setup.exe"}, dir.path()).out);
        // The index operator gives an empty string for an absent key. That suits the cases that
        // expect "", but it also means that a misspelled key in such a case would pass.
        EXPECT_EQ(c.value, d[c.key]);
    }
}

// Feeds the builder one faulty project at a time and checks the message, the exit code and the
// folder. Most messages carry the line of the faulty key. Where none is expected, as for a product
// without a version, the text starts at the key.
TEST(BuilderTest, ProjectErrorsNameFileLineAndKeyAndWriteNothing) {
    struct Case {
        std::string project;
        // Searched for as a part of the error output. Several entries stop early on purpose: the
        // broken table header is checked for "p.toml:1: " alone, so the wording of the TOML
        // reader's own message is not fixed here.
        const char* message;
    } cases[] = {
        {"[product]\nname = \"X\"\nversion = \"1\"\ncolour = 3\n", "p.toml:4: product.colour: unknown key"},
        {"[product]\nname = \"X\"\nversion = 1\n", "p.toml:3: product.version: expected a text"},
        {"[product]\nname = \"X\"\n", "product.version: the product needs a version"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[background]\ntop_color = \"red\"\n",
         "p.toml:5: background.top_color: expected a colour as \"#RRGGBB\""},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nNoSuchFlag = true\n", "p.toml:5: flags.NoSuchFlag: unknown flag"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nCompressedArchive = true\n",
         "p.toml:5: flags.CompressedArchive: set by archive.compress"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nSettingsExtension = true\n",
         "p.toml:5: flags.SettingsExtension: set by the builder when the settings need it"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n\n[[files]]\nsource = \"missing.txt\"\n",
         "p.toml:6: files[0].source: no such file or folder"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[[files]]\nsource = \"a.txt\"\nkind = \"bogus\"\n",
         "p.toml:6: files[0].kind: must be one of \"install\""},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nCreateUninstaller = false\n[[files]]\nsource = \"a.txt\"\n"
         "kind = \"shared\"\n",
         "p.toml:8: files[0].kind: a shared file needs flags.CreateUninstaller = true"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[wizard]\nminimum_message_time = 10000\n",
         "p.toml:5: wizard.minimum_message_time: must be from 0 to 9999"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[strings.English]\n13 = \"x\"\nabc = \"y\"\n",
         "p.toml:6: strings.English.abc: expected a string number"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[strings.Klingon]\n0 = \"x\"\n",
         "strings.Klingon: not in strings.languages"},
        {"[product]\nname = \"X \xF0\x9F\x98\x80\"\nversion = \"1\"\n[build]\ntext_encoding = \"windows-1252\"\n",
         "p.toml:2: product.name: character at byte 2 has no place in the Windows-1252 code page"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[build]\ntext_encoding = \"utf-16\"\n",
         "p.toml:5: build.text_encoding: must be \"utf-8\", \"windows-1252\" or \"raw\""},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nUtf8Texts = false\n",
         "p.toml:5: flags.Utf8Texts: set by build.text_encoding"},
        {"[product]\nname = \"X\"\nversion = \"1\"\nmaster_product = \"M\"\n",
         "p.toml:4: product.master_product: needs flags.RequireMasterProduct = true"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nGrantDirectoryRights = true\nAddToAutoexecPath = true\n",
         "p.toml:6: flags.AddToAutoexecPath: the installation folder cannot be on the program search path when "
         "flags.GrantDirectoryRights opens it to all users"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[[firewall]]\nport = 80\nprogram = \"x.exe\"\nname = \"n\"\n",
         "firewall[0].program: give either a program or a port"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[wizard]\nlicense = [{ file = \"nope.txt\" }]\n",
         "wizard.license.file: "},
        {"[product]\nname = \"X\"\nversion = \"1\"\nregistry_key = \"Microsoft\\\\Windows\"\n",
         "p.toml:4: product.registry_key: expected a key of the product's own below Software"},
        {"[product]\nname = \"X\"\nversion = \"1\"\nregistry_key = \"Vendor\\\\..\\\\Classes\"\n",
         "p.toml:4: product.registry_key: expected a key of the product's own below Software"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[archive]\nvolume_size = 100\n",
         "p.toml:5: archive.volume_size: must be 0 (no volumes) or at least 65536"},
        {"[product\nname = \"X\"\n", "p.toml:1: "},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[uninstall]\npatch = { position = 99999999, bytes = \"00\" }\n",
         "p.toml:5: uninstall.patch.position: lies beyond the installer"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[background]\nbitmap = \"short.bmp\"\n",
         "p.toml:5: background.bitmap: expected an uncompressed Windows bitmap"},
        {"[product]\nname = \"X\"\nversion = \"1\"\n[background]\nbitmap = \"a.txt\"\n",
         "p.toml:5: background.bitmap: expected an uncompressed Windows bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        dir.Write("p.toml", c.project);
        // Needed by the cases that get as far as a wrong kind, and used as a file that is no
        // bitmap at all.
        dir.Write("a.txt", "a");
        // A 2 x 2 bitmap whose last row is missing.
        std::string packed = dib_fixture::InfoBitmap().Bytes();
        // Removes 8 bytes, one row of the pixels, and puts the file header in front again. The
        // headers still describe two rows, so the fault can be found just by comparing the
        // described size with the data present.
        dir.Write("short.bmp", BitmapFile(packed.substr(0, packed.size() - 8)));
        // Stands where the output would go, so the test can tell a build that leaves the file
        // alone from one that truncates or deletes it before failing.
        dir.Write("setup.exe", "previous build");
        // Taken before StubFor runs in the next statement, so the comparison of sizes below holds
        // only while StubFor adds nothing to this listing.
        std::vector<std::string> before = dir.List();
        ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
        EXPECT_EQ(1, built.exitCode);
        EXPECT_NE(std::string::npos, built.err.find(c.message)) << built.err;
        EXPECT_EQ("previous build", dir.Read("setup.exe"));
        EXPECT_EQ(before.size(), dir.List().size());  // no partial file left behind
    }
}

// The installation folder (and the shared folder) that the installation
// opens to all users may not hold what an elevated process loads or starts.
TEST(BuilderTest, FoldersOpenToAllUsersHoldNothingElevatedProcessesRun) {
    // Ends inside the [flags] table. The next line relies on that to add a second flag without
    // another header, because a TOML table may not be opened twice; the cases go on with a new
    // table.
    const std::string open = "[product]\nname = \"X\"\nversion = \"1\"\n[flags]\nGrantDirectoryRights = true\n";
    const std::string sharedOpen = open + "GrantSharedDirectoryRights = true\n";
    // Only the middle part of each message, common to the cases that expect it; the file or key in
    // front of it is left unchecked.
    const char* comError = "a COM server or type library lies in a folder that flags.GrantDirectoryRights opens";
    const char* startupError = "started at every user's logon lies in a folder that flags.GrantDirectoryRights";
    const char* shortcutError = "all-users start-up shortcut lies in a folder that flags.GrantDirectoryRights";
    struct Case {
        const char* what;
        // The cases come in pairs that differ in where the file lies or who starts it. A
        // destination with a folder, such as bin\a.dll, counts as below the installation folder,
        // while a COM server with no destination or with a bare name goes to the system folder and
        // is accepted. The lower-case %installdir% shows that variable names are matched without
        // regard to case.
        std::string project;
        const char* error;  // null: builds
    } cases[] = {
        {"COM server below the installation folder",
         open + "[[files]]\nsource = \"a.txt\"\nkind = \"com\"\ndestination = \"bin\\\\a.dll\"\n", comError},
        {"type library named by the folder variable",
         open + "[[files]]\nsource = \"a.txt\"\nkind = \"typelib\"\ndestination = \"%installdir%\\\\a.tlb\"\n",
         comError},
        {"COM server in the shared folder opened too",
         sharedOpen + "[[files]]\nsource = \"a.txt\"\nkind = \"com\"\ndestination = \"%SharedDir%\\\\a.dll\"\n",
         comError},
        {"COM server in the system folder", open + "[[files]]\nsource = \"a.txt\"\nkind = \"com\"\n", nullptr},
        {"COM server under a new name in the system folder",
         open + "[[files]]\nsource = \"a.txt\"\nkind = \"com\"\ndestination = \"b.dll\"\n", nullptr},
        {"COM server in the shared folder, not opened",
         open + "[[files]]\nsource = \"a.txt\"\nkind = \"com\"\ndestination = \"%SharedDir%\\\\a.dll\"\n", nullptr},
        {"COM server below a folder that is not opened",
         "[product]\nname = \"X\"\nversion = \"1\"\n[[files]]\nsource = \"a.txt\"\nkind = \"com\"\n"
         "destination = \"bin\\\\a.dll\"\n",
         nullptr},
        {"start-up program for all users", open + "[[files]]\nsource = \"a.txt\"\nkind = \"startup\"\n", startupError},
        {"start-up program for the current user",
         open + "[install]\nshortcut_mode = \"current-user\"\n[[files]]\nsource = \"a.txt\"\nkind = \"startup\"\n",
         nullptr},
        {"all-users start-up shortcut into the installation folder",
         open + "[[shortcuts]]\ntarget = \"%InstallDir%\\\\a.exe\"\nstartup = true\n", shortcutError},
        {"all-users start-up shortcut to a system program",
         open + "[[shortcuts]]\ntarget = \"%SystemDir%\\\\notepad.exe\"\nstartup = true\n", nullptr},
        {"Start-menu shortcut into the installation folder",
         open + "[[shortcuts]]\ntarget = \"%InstallDir%\\\\a.exe\"\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("p.toml", c.project);
        dir.Write("a.txt", "a");
        ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
        // The refused and the accepted cases share one build command, so the exit code is the only
        // difference in how they are checked; an accepted case is not read back.
        if (c.error) {
            EXPECT_EQ(1, built.exitCode);
            EXPECT_NE(std::string::npos, built.err.find(c.error)) << built.err;
        } else {
            EXPECT_EQ(0, built.exitCode) << built.err;
        }
    }
}

// residue-check refuses what it cannot check before Wine is started: a
// wrong command line, a missing or damaged installer (with the installer's
// own message). Its runs under wine64 are the installer tests' residue_*.
TEST(BuilderTest, ResidueCheckRefusesBadInputBeforeStartingWine) {
    TempDir dir;
    // Starts with "MZ" like a program but holds no payload, so the refusal has to come from
    // reading it as an installer.
    dir.Write("damaged.exe", "MZ not an installer");
    struct Case {
        std::vector<std::string> args;
        // 2 stands for a wrong command line and 1 for an installer that cannot be read. The cases
        // with a.exe, which does not exist, expect 2, so the options are checked before any file
        // is opened.
        int exitCode;
        // With two bad installers the message expected is the one for the first, in either order,
        // which shows that they are checked in the order given.
        const char* message;  // in the output or the error output
    } cases[] = {
        {{"residue-check"}, 2, "residue-check needs an installer"},
        {{"residue-check", "damaged.exe", "missing.exe"}, 1, "This installation program is corrupt."},
        {{"residue-check", "missing.exe", "damaged.exe"}, 1, "missing.exe"},
        {{"residue-check", "a.exe", "--bogus"}, 2, "unknown option --bogus"},
        {{"residue-check", "a.exe", "--session"}, 2, "--session needs a folder"},
        {{"residue-check", "missing.exe"}, 1, "missing.exe"},
        {{"residue-check", "damaged.exe"}, 1, "This installation program is corrupt."},
    };
    for (const Case& c : cases) {
        // Uses the last argument as the label, since the cases have no name; the args are not
        // empty in any of them.
        SCOPED_TRACE(c.args.back());
        ToolResult result = RunTool(c.args, dir.path());
        EXPECT_EQ(c.exitCode, result.exitCode) << result.out << result.err;
        // Both streams are joined because the refusals do not all go to the same one, and the test
        // does not fix which.
        EXPECT_NE(std::string::npos, (result.out + result.err).find(c.message)) << result.out << result.err;
        // This line would be printed once an installation begins, so its absence shows that the
        // refusal came earlier.
        EXPECT_EQ(std::string::npos, result.out.find("residue-check: installing")) << result.out;
    }
}

TEST(BuilderTest, StubProblemsAreClearErrors) {
    TempDir dir;
    // A project without files is enough, so the stub is the only thing that can be at fault.
    dir.Write("p.toml", "[product]\nname = \"X\"\nversion = \"1\"\n");
    dir.Write("text.exe", "not a program");
    ToolResult r = RunTool({"p.toml", "--stub", "text.exe", "--quiet"}, dir.path());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("text.exe: not a Windows program")) << r.err;
    r = RunTool({"p.toml", "--stub", "none.exe", "--quiet"}, dir.path());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("none.exe")) << r.err;
    EXPECT_FALSE(dir.Exists("setup.exe"));
    // The missing file name is an error of the command line, hence 2, not the 1 of the builds
    // above.
    r = RunTool({"--dump"}, dir.path());
    EXPECT_EQ(2, r.exitCode);
}

// A signed stub: the certificate at the end goes, and its directory entry
// is cleared, for either kind of optional header; a certificate elsewhere
// is refused.
TEST(BuilderTest, SignedStubLosesItsCertificate) {
    // Three small sections. The first is filled with 700 equal bytes; none of them contains the
    // run of 0x5A bytes used below as the certificate, so finding that run in the output can only
    // mean the certificate stayed.
    const std::vector<fixture::PeSection> sections = {
        {".text", std::string(700, '\xC3')},
        {".rdata", "constant data"},
        {".data", "data"},
    };
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        fixture::PeOptions options;
        options.pe32Plus = pe32Plus;
        // Built from the same sections and options before the certificate is added. Its size is
        // therefore the offset at which the certificate begins in the signed program.
        const std::string unsigned_ = fixture::MakePe(sections, options);
        options.trailing = std::string(24, '\x5A');
        // Must equal the length of the trailing bytes, so that the directory entry describes
        // exactly the end of the file.
        options.certificateSize = 24;
        const std::string signed_ = fixture::MakePe(sections, options);
        // The 32-bit value at 0x3C of a DOS header is the offset of the PE signature.
        const uint32 pe = fixture::Get32(signed_, 0x3C);
        // 0x18 skips the 4-byte signature and the 20-byte file header. The data directories start
        // 96 bytes into a PE32 optional header and 112 into a PE32+ one, and the certificate is
        // entry 4 of 8 bytes each. That makes pe + 152 for PE32 and pe + 168 for PE32+.
        const uint32 certificateEntry = pe + 0x18 + (pe32Plus ? 112 : 96) + 4 * 8;
        // Checks the helper's own output first: the first field of this entry is an offset in the
        // file, unlike the other directories, which hold addresses in memory.
        ASSERT_EQ(unsigned_.size(), fixture::Get32(signed_, certificateEntry));

        TempDir dir;
        // The architecture follows the kind of stub, x64 for PE32+ and x86 for PE32.
        dir.Write("p.toml", std::string("[product]\nname = \"S\"\nversion = \"1\"\n[install]\narchitecture = ") +
                                (pe32Plus ? "\"x64\"\n" : "\"x86\"\n"));
        dir.Write("signed.exe", signed_);
        ToolResult r = RunTool({"p.toml", "-o", "setup.exe", "--stub", "signed.exe", "--quiet"}, dir.path());
        ASSERT_EQ(0, r.exitCode) << r.err;
        const std::string installer = dir.Read("setup.exe");
        // Both halves of the entry must be zero, the offset here and the size in the next line,
        // because a remaining entry would point into the payload that now lies there.
        EXPECT_EQ(0u, fixture::Get32(installer, certificateEntry));
        EXPECT_EQ(0u, fixture::Get32(installer, certificateEntry + 4));
        // The payload section starts where the certificate was, at the next
        // page of the file.
        EXPECT_EQ(PageAligned(unsigned_.size()), fixture::LastSectionRawOffset(installer));
        EXPECT_EQ(std::string::npos, installer.find(options.trailing));

        // A certificate that does not end the file.
        std::string misplaced = signed_;
        // Changes the size field from 24 to 20, so the described certificate ends 4 bytes before
        // the end of the file, while the bytes themselves stay the same.
        fixture::Put32(misplaced, certificateEntry + 4, 20);
        dir.Write("misplaced.exe", misplaced);
        r = RunTool({"p.toml", "-o", "bad.exe", "--stub", "misplaced.exe", "--quiet"}, dir.path());
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find("certificate is not at the end")) << r.err;
        EXPECT_FALSE(dir.Exists("bad.exe"));
    }
}

// Builds one project twice into two folders and compares installer and second volume. The project
// has a password, so the salt of its stored hash also has to be the same in both builds.
TEST(BuilderTest, SameInputsGiveTheSameBytes) {
    TempDir dir;
    WriteRichProject(dir);
    std::string stub = StubFor(dir);
    std::string project = dir.Read("project/project.toml");
    // Compressed, split into volumes, password included.
    size_t at = project.find("compress = false");
    // 16 is the length of "compress = false". The replacement adds its second line directly below,
    // which keeps volume_size inside the [archive] table; block_size stays as it was.
    project.replace(at, 16, "compress = true\nvolume_size = 65536");
    dir.Write("project/project.toml", project);
    std::string big;
    // A fixed start value and unsigned arithmetic that wraps at 32 bits give the same noise on
    // each run. The top byte is used because the low bits of such a generator repeat after short
    // periods.
    uint32 seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        big += char(seed >> 24);
    }
    // Lies in docs, which the project packs as a folder, so it needs no entry of its own. 200000
    // bytes that hardly compress are more than three times the volume size of 65536, which forces
    // further volumes.
    dir.Write("project/docs/big.txt", big);
    for (const char* out : {"one/setup.exe", "two/setup.exe"}) {
        // The first three characters of the output are the folder's name, "one" or "two"; writing
        // an empty file into it makes the folder exist before the tool runs.
        dir.Write(std::string(out).substr(0, 3) + "/keep", "");
        ToolResult r = RunTool({"project/project.toml", "-o", out, "--stub", stub, "--quiet"}, dir.path());
        ASSERT_EQ(0, r.exitCode) << r.err;
    }
    EXPECT_EQ(dir.Read("one/setup.exe"), dir.Read("two/setup.exe"));
    // Checked before the comparison of the volumes, which would say little if neither build had
    // written one.
    EXPECT_TRUE(dir.Exists("one/setup2.ZUD"));
    EXPECT_EQ(dir.Read("one/setup2.ZUD"), dir.Read("two/setup2.ZUD"));
}

// The archive is encoded on worker threads and written as blocks finish:
// the bytes must not depend on the number of threads, and what comes out
// must read back, for every place the archive can go.
TEST(BuilderTest, ThreadCountDoesNotChangeTheBytes) {
    // The layouts cover where the archive goes and how its blocks are made. Those with volume_size
    // must give more than one file and the others exactly one, which is checked at the end of the
    // loop from this text.
    struct Layout {
        const char* name;
        // Goes directly behind the [archive] header and must end in a newline when not empty,
        // because the [[files]] table follows it. The empty string leaves the table empty and
        // tests the defaults.
        const char* archive;  // the [archive] table
    } layouts[] = {
        {"classic in the section", "codec = \"classic\"\nblock_size = 4096\n"},
        {"classic volumes", "codec = \"classic\"\nblock_size = 4096\nvolume_size = 65536\n"},
        {"classic in file with volumes", "codec = \"classic\"\nblock_size = 8192\nvolume_size = 65536\nin_file = true\n"},
        {"stored", "compress = false\nblock_size = 4096\nvolume_size = 70000\n"},
        {"classic one large block", "codec = \"classic\"\nblock_size = 1048576\n"},
        // zstd frames chained over more than a window, and standing alone.
        {"zstd in the section", "window = 1048576\nblock_size = 65536\nlevel = 5\n"},
        {"zstd in file with volumes", "window = 1048576\nblock_size = 32768\nlevel = 5\nvolume_size = 65536\nin_file = true\n"},
        {"zstd independent", "layout = \"independent\"\nwindow = 1048576\nblock_size = 100000\nlevel = 5\n"},
        {"zstd at its default settings", ""},
    };
    TempDir dir;
    // Fetched once and used for all builds, since a stub that differed between two runs would
    // change the bytes by itself.
    std::string stub = StubFor(dir);
    // Text that compresses, noise that does not, an empty file, and a file
    // larger than the pieces it is read in.
    std::string text, noise, large;
    // The number returns to 0 after 977 lines, so the text repeats itself in long stretches. The
    // 30000 lines make about 627,000 bytes.
    for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i % 977) + " of the text\n";
    uint32 seed = 99;
    for (int i = 0; i < 120000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += char(seed >> 24);
    }
    // Appends the text three times, followed by 0, 50000 and 100000 bytes of noise. The sum is
    // about 2 million bytes, more than the window of 1048576 that several layouts use, and the
    // last piece stays within the 120000 bytes of noise there are.
    for (int i = 0; i < 3; ++i) large += text + noise.substr(0, 50000 * i);
    dir.Write("files/a.txt", text);
    dir.Write("files/b.bin", noise);
    dir.Write("files/empty", "");
    dir.Write("files/sub/large.bin", large);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        dir.Write("p.toml", std::string("[product]\nname = \"Threads\"\nversion = \"1\"\n[archive]\n") + layout.archive +
                                "[[files]]\nsource = \"files\"\n");
        // Lives outside the loop over the thread counts: the run with one thread fills it and the
        // run with three is compared with it.
        std::vector<std::string> first;
        for (const char* threads : {"1", "3"}) {
            // Gives each build a folder of its own, such as "t3-4" for three threads and the fifth
            // layout. The subtraction yields the index only because the loop variable is a
            // reference into the array; a copy would break it.
            std::string folder = std::string("t") + threads + "-" + std::to_string(&layout - layouts);
            dir.Write(folder + "/keep", "");
            ToolResult r =
                RunTool({"p.toml", "-o", folder + "/setup.exe", "--stub", stub, "--threads", threads, "--quiet"},
                        dir.path());
            ASSERT_EQ(0, r.exitCode) << r.err;
            // Equal bytes could be equally wrong, so each installer is also read through by the
            // tool itself.
            ToolResult verified = RunTool({"verify", folder + "/setup.exe"}, dir.path());
            EXPECT_EQ(0, verified.exitCode) << verified.out << verified.err;
            std::vector<std::string> files;
            // Collects the installer as volume 1 and then setup2.ZUD, setup3.ZUD and so on,
            // stopping at the first name that does not exist. The number of files is not known
            // beforehand.
            for (int volume = 1;; ++volume) {
                std::string name = folder + (volume == 1 ? "/setup.exe" : "/setup" + std::to_string(volume) + ".ZUD");
                if (!dir.Exists(name)) break;
                files.push_back(dir.Read(name));
            }
            if (first.empty()) {
                first = files;
            } else {
                // Comparing whole lists also catches a different number of volumes. The comparison
                // sits inside EXPECT_TRUE so that a failure does not print the contents of the
                // files.
                EXPECT_TRUE(first == files) << "different bytes with " << threads << " threads";
            }
        }
        // Both sides are true or false together: volumes must appear when the layout asks for
        // them, and no stray volume may appear when it does not.
        EXPECT_EQ(std::string(layout.archive).find("volume_size") != std::string::npos, first.size() > 1);
    }
}

// A write that fails half-way (here: a file-size limit on the tool) leaves
// the earlier installer and volumes as they were and no working file.
TEST(BuilderTest, FailedWriteLeavesNothingBehind) {
    TempDir dir;
    std::string stub = StubFor(dir);
    std::string noise;
    uint32 seed = 7;
    // 400000 bytes of noise stay close to that size after compression, well over the limit of 300
    // blocks of 512 bytes, 153600 bytes, set below.
    for (int i = 0; i < 400000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += char(seed >> 24);
    }
    dir.Write("out/data.bin", noise);
    // At 150000 bytes a single volume would still fit under the limit of 153600, so it is the
    // whole archive that runs into it.
    dir.Write("out/p.toml", "[product]\nname = \"Full\"\nversion = \"1\"\n[archive]\nvolume_size = 150000\n"
                            "[[files]]\nsource = \"data.bin\"\n");
    // This file and the next carry the names the build would write, so the test can see whether
    // either was replaced before the failure.
    dir.Write("out/setup.exe", "earlier installer");
    dir.Write("out/setup2.ZUD", "earlier volume");
    // Lists the folder's raw entries, hidden names included, so that a working file with a leading
    // dot is noticed too. The names are sorted because readdir gives them in no fixed order, and a
    // folder that cannot be opened gives an empty list.
    auto list = [&]() {
        std::vector<std::string> names;
        if (DIR* d = opendir((dir / "out").c_str())) {
            while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> before = list();
    // The limit is in blocks of 512 bytes: the archive, a scratch file,
    // grows past it; with the signal ignored, the write fails.
    std::string command = "cd " + dir.path() + "/out && trap '' XFSZ && ulimit -f 300 && " +
                          LANTHORN_BUILD_TOOL + " p.toml -o setup.exe --stub " + stub + " --quiet 2>err.txt";
    // The shell started here sets the limit and ignores the signal, and the tool inherits both;
    // the test process itself keeps its own limits. The command changes into the output folder
    // first, so the stub's path must not be relative.
    int status = system(command.c_str());
    // Tells an ordinary exit from death by a signal, which is what the file-size signal would
    // cause if it were not ignored.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    std::string err = dir.Read("out/err.txt");
    // The system's own text for EFBIG. It shows that the build failed at the limit and not for
    // another reason, which would leave the files untouched just as well.
    EXPECT_NE(std::string::npos, err.find("File too large")) << err;
    // The shell created this file for the redirected errors after the first listing was taken, so
    // it has to go before the two are compared.
    unlink((dir / "out/err.txt").c_str());
    EXPECT_EQ(before, list());
    EXPECT_EQ("earlier installer", dir.Read("out/setup.exe"));
    EXPECT_EQ("earlier volume", dir.Read("out/setup2.ZUD"));
}

// Builds an installer in several volumes, with the archive either in the program's section or
// behind it. It checks the sizes and the joined reading, and then that a missing volume is
// reported.
TEST(BuilderTest, VolumesAreJoinedAndCheckedOnReading) {
    for (bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "archive in file" : "archive in section");
        TempDir dir;
        std::string content;
        // Steps through the alphabet by 7, and as 7 and 26 share no factor, all 26 letters come up
        // before the pattern repeats.
        for (int i = 0; i < 50000; ++i) content += char('a' + i * 7 % 26);
        dir.Write("data.bin", content);
        // The archive is stored, so the same data under three names takes 3 x 50000 = 150000
        // bytes. That cannot fit into two volumes of 65536, which makes disk3.ZUD certain.
        dir.Write("p.toml", std::string("[product]\nname = \"Vol\"\nversion = \"1\"\n[archive]\ncompress = false\n"
                                        "volume_size = 65536\nin_file = ") +
                                (inFile ? "true" : "false") +
                                "\n[[files]]\nsource = \"data.bin\"\n[[files]]\nsource = \"data.bin\"\nname = \"copy.bin\"\n"
                                "[[files]]\nsource = \"data.bin\"\nname = \"third.bin\"\n");
        ToolResult r = RunTool({"p.toml", "-o", "disk.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
        ASSERT_EQ(0, r.exitCode) << r.err;
        // The limit covers the whole first file, program and settings included, not just its share
        // of the archive.
        EXPECT_LE(dir.Read("disk.exe").size(), 65536u);
        // The volumes take their names from the output file: disk.exe is followed by disk2.ZUD.
        ASSERT_TRUE(dir.Exists("disk2.ZUD"));
        ASSERT_TRUE(dir.Exists("disk3.ZUD"));
        EXPECT_LE(dir.Read("disk2.ZUD").size(), 65536u);
        ToolResult dumped = RunTool({"--dump", "disk.exe"}, dir.path());
        ASSERT_EQ(0, dumped.exitCode) << dumped.err;
        std::map<std::string, std::string> d = ParseDump(dumped.out);
        EXPECT_EQ("third.bin", d["file[2].name"]);
        EXPECT_EQ("50000", d["file[2].size"]);
        // The rich project, whose archive is stored without volumes, lists "none" here; with
        // volumes a digest is expected.
        EXPECT_NE("none", d["archiveDigest"]);
        // The uninstaller is the stub again (up to the page the payload
        // started on): no part of the payload.
        EXPECT_EQ(std::to_string(PageAligned(ReadPath(StubFor(dir)).size())), d["uninstallerSize"]);

        // A volume that is missing ends the reading like Cancel.
        std::string third = dir.Read("disk3.ZUD");
        unlink((dir / "disk3.ZUD").c_str());
        dumped = RunTool({"--dump", "disk.exe"}, dir.path());
        EXPECT_EQ(1, dumped.exitCode);
        EXPECT_NE(std::string::npos, dumped.err.find("volume missing")) << dumped.err;
    }
}

// Rebuilds the uninstaller from the finished installer, the way the installer's own code does it,
// and compares it with the stub byte by byte, for both places of the archive.
TEST(BuilderTest, UninstallerImageIsTheStubAgain) {
    for (bool inFile : {false, true}) {
        TempDir dir;
        dir.Write("a.bin", std::string(100000, 'z'));
        dir.Write("p.toml", std::string("[product]\nname = \"U\"\nversion = \"1\"\n[archive]\nin_file = ") +
                                (inFile ? "true" : "false") + "\n[[files]]\nsource = \"a.bin\"\n");
        std::string stubPath = StubFor(dir);
        ToolResult r = RunTool({"p.toml", "-o", "setup.exe", "--stub", stubPath, "--quiet"}, dir.path());
        ASSERT_EQ(0, r.exitCode) << r.err;
        std::string installer = dir.Read("setup.exe");
        std::string stub = ReadPath(stubPath);
        fixture::ReadInstaller read;
        // Fills in the section, header and settings that BuildUninstallerImage needs, so it has to
        // run before that call.
        fixture::ReadThrough(installer, read);
        fixture::StringReader reader(installer);
        std::string image = fixture::Std(
            BuildUninstallerImage(reader, int64(installer.size()), read.section, read.header, read.settings));
        // Equal to the stub except the image checksum field, which the
        // builder clears, and the zeros up to the page where the payload
        // started.
        ASSERT_EQ(PageAligned(stub.size()), image.size());
        // Checked before the image is cut back to the stub's length in the next line, which would
        // throw these bytes away.
        EXPECT_EQ(std::string(image.size() - stub.size(), '\0'), image.substr(stub.size()));
        image.resize(stub.size());
        // The checksum lies 64 bytes into the optional header in both PE32 and PE32+, so no case
        // is needed here, unlike for the certificate entry.
        uint32 checksumField = fixture::Get32(stub, 0x3C) + 0x18 + 64;
        // Copies the stub's checksum into the image so that the comparison below covers all the
        // other bytes.
        for (int i = 0; i < 4; ++i) image[checksumField + i] = stub[checksumField + i];
        EXPECT_TRUE(stub == image);
        if (inFile) {
            // The archive lies behind the mapped section.
            EXPECT_EQ(read.header.ArchiveOffset(), int64(read.section.rawSize));
            // With the archive outside, the section holds no part of it, so the size recorded in
            // the header and the raw size of the section agree.
            EXPECT_EQ(int64(read.section.rawSize), read.header.sectionDataSize);
        }
    }
}

// Every "key = value" line of the listing is in the JSON document: the
// section is an object, a key's names are members and its [i] are array
// elements; a count line is the array's length, a set flag is an entry of
// "flagNames". Nothing else is in the document.
TEST(BuilderTest, DumpAsJsonHoldsEveryLineOfTheListing) {
    TempDir dir;
    WriteRichProject(dir);
    std::map<std::string, std::string> d = BuildAndDump(dir, "project/project.toml");
    ASSERT_FALSE(d.empty());
    ToolResult text = RunTool({"--dump", "setup.exe"}, dir.path());
    ToolResult json = RunTool({"--dump", "setup.exe", "--json"}, dir.path());
    ASSERT_EQ(0, json.exitCode) << json.err;
    Json doc;
    std::string error;
    ASSERT_TRUE(ParseJson(json.out, doc, error)) << error;

    // Counts the single values below a node; arrays and objects count only through what they hold.
    // It is a std::function and not auto because the lambda calls itself.
    std::function<size_t(const Json&)> leaves = [&](const Json& v) -> size_t {
        size_t n = (v.kind == Json::Array || v.kind == Json::Object) ? 0 : 1;
        for (const Json& item : v.items) n += leaves(item);
        for (const auto& member : v.members) n += leaves(member.second);
        return n;
    };
    std::istringstream lines(text.out);
    std::string line;
    const Json* section = nullptr;
    // Three counters for the sum at the end: fields takes in each "key = value" line, counts the
    // lines that give the length of an array, and flags the lines of single flags.
    size_t fields = 0, counts = 0, flags = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        // A section heading such as "[settings]". It must have come before the first value, which
        // the check of section further down enforces.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = doc.Find(line.substr(1, line.size() - 2));
            ASSERT_NE(nullptr, section);
            continue;
        }
        size_t eq = line.find(" = ");
        ASSERT_NE(std::string::npos, eq);
        ASSERT_NE(nullptr, section);
        ++fields;
        const std::string raw = line.substr(eq + 3);
        // Names from the installer (the languages') are Windows-1252 in the
        // listing, UTF-8 in JSON.
        const std::string key = lanthorn::Windows1252ToUtf8(line.data(), eq);
        // A flag line has no member of its own in JSON. Its name without the six characters of
        // "flags." must be among the entries of flagNames, and the walk along the key is skipped.
        if (key.compare(0, 6, "flags.") == 0) {
            const Json* names = section->Find("flagNames");
            ASSERT_NE(nullptr, names);
            bool found = false;
            for (const Json& name : names->items) found = found || name.text == key.substr(6);
            EXPECT_TRUE(found);
            ++flags;
            continue;
        }
        const Json* node = section;
        // Walks from the section down to the value. For "associations[0].verb" it finds the member
        // associations, takes element 0, steps over the dot and finds verb. The walk stops as soon
        // as a step finds nothing, and the check behind the loop then reports the line.
        for (size_t at = 0; at < key.size() && node;) {
            if (key[at] == '[') {
                size_t end = key.find(']', at);
                size_t index = std::stoul(key.substr(at + 1, end - at - 1));
                // An index past the end of the array becomes null, so a list that is too short in
                // JSON fails the test instead of being read out of bounds.
                node = index < node->items.size() ? &node->items[index] : nullptr;
                at = end + 1;
            } else {
                if (key[at] == '.') ++at;
                size_t end = key.find_first_of(".[", at);
                // The last name of a key has no dot or bracket behind it and runs to the end.
                if (end == std::string::npos) end = key.size();
                node = node->Find(key.substr(at, end - at));
                at = end;
            }
        }
        ASSERT_NE(nullptr, node);
        // A key that leads to an array is the count line of that list: "licenseTexts = 2" must
        // meet an array of two elements. The array has no number of its own in JSON, so these
        // lines are subtracted at the end.
        if (node->kind == Json::Array) {
            EXPECT_EQ(raw, std::to_string(node->items.size()));
            ++counts;
        } else if (raw.front() == '"') {
            ASSERT_EQ(Json::String, node->kind);
            // Runs the single line through ParseDump to undo the listing's quoting, and then
            // compares in UTF-8, the encoding of the JSON document.
            std::string bytes = ParseDump(line).begin()->second;
            EXPECT_EQ(lanthorn::Windows1252ToUtf8(bytes.data(), bytes.size()), node->text);
        } else if (raw == "true" || raw == "false") {
            ASSERT_EQ(Json::Bool, node->kind);
            EXPECT_EQ(raw == "true", node->boolean);
        } else if (raw.compare(0, 2, "0x") == 0) {
            // Hexadecimal values are strings in JSON. A 64-bit value such as the flags would lose
            // digits in readers that hold numbers as doubles.
            ASSERT_EQ(Json::String, node->kind);
            EXPECT_EQ(raw, node->text);
        } else {
            ASSERT_EQ(Json::Number, node->kind);
            // Compares the digits as written, so 0.75 has to appear as 0.75 and not as another
            // spelling of the same number.
            EXPECT_EQ(raw, node->text);
        }
    }
    // Makes sure that the branches for counts and flags were really taken, as the sum below would
    // also work out with both at zero.
    EXPECT_GT(counts, 5u);
    EXPECT_GT(flags, 0u);
    // The other half of the claim: the lines above were all found in the document, and with equal
    // numbers there is nothing else in it. A flag counts once on both sides, as a line here and as
    // a string in flagNames there.
    EXPECT_EQ(fields - counts, leaves(doc));
    // Lists without a count line are arrays as well.
    ASSERT_NE(nullptr, doc.Find("files"));
    ASSERT_NE(nullptr, doc.Find("files")->Find("file"));
    EXPECT_EQ(Json::Array, doc.Find("files")->Find("file")->kind);
    EXPECT_EQ(d["fileCount"], std::to_string(doc.Find("files")->Find("file")->items.size()));
}

// The records of the settings extension in --dump and verify, as text and
// as JSON: each record's tag, its name when the tag is known, its length. An
// installer without records (the classic codec records nothing) lists none,
// and verify says nothing of them.
TEST(BuilderTest, DumpAndVerifyListTheSettingsExtension) {
    TempDir dir;
    // Chooses the classic codec because the default codec would put a record of its own into the
    // extension, and the first part of the test needs an installer without records.
    dir.Write("p.toml", "[product]\nname = \"X\"\nversion = \"1\"\n[archive]\ncodec = \"classic\"\n");
    ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
    ASSERT_EQ(0, built.exitCode) << built.err;
    std::map<std::string, std::string> d = ParseDump(RunTool({"--dump", "setup.exe"}, dir.path()).out);
    EXPECT_EQ("0", d["extension"]);
    // Uses count and not the index operator, since indexing would add the key to the map and could
    // not tell an absent line from an empty value.
    EXPECT_EQ(0u, d.count("flags.SettingsExtension"));
    ToolResult verified = RunTool({"verify", "setup.exe"}, dir.path());
    EXPECT_EQ(0, verified.exitCode) << verified.out;
    EXPECT_EQ(std::string::npos, verified.out.find("settings extension")) << verified.out;
    verified = RunTool({"verify", "--json", "setup.exe"}, dir.path());
    Json result;
    std::string error;
    ASSERT_TRUE(ParseJson(verified.out, result, error)) << error;
    EXPECT_EQ(nullptr, result.Find("extension"));

    // The same installer with a known and an unknown record.
    Unpacked u = Unpack(dir.Read("setup.exe"));
    SettingsHost host;
    host.keepStoredValues = true;
    host.installerFileSize = int64(u.file.size());
    InstallerSettings s;
    // Decodes the settings block of the unpacked installer into s, so that records can be added
    // and the block written again with the rest of the settings as they were.
    ReadInstallerSettings(u.settings, u.header, host, s);
    // Added first, yet expected second in the listing: the records come out in the order of their
    // tags, 3 before 32767, which is 0x7FFF.
    ASSERT_TRUE(s.extension.Add(ExtensionTag(0x7FFF), String("abc")));
    // Back off, the other switches at their defaults.
    ASSERT_TRUE(s.extension.Add(ExtensionTag::WizardSwitches, String("\x06\0\0\0", 4)));
    // The changed settings replace the old block, and Repack turns the parts into a whole
    // installer again, which then takes the place of the one that was built.
    u.settings = WriteSettingsBlock(s);
    dir.Write("setup.exe", Repack(u));

    ToolResult dumped = RunTool({"--dump", "setup.exe"}, dir.path());
    ASSERT_EQ(0, dumped.exitCode) << dumped.err;
    d = ParseDump(dumped.out);
    // The test does not set this flag itself; it has to follow from the settings having records.
    EXPECT_EQ("true", d["flags.SettingsExtension"]);
    EXPECT_EQ("2", d["extension"]);
    EXPECT_EQ("3", d["extension[0].tag"]);
    EXPECT_EQ("WizardSwitches", d["extension[0].name"]);
    EXPECT_EQ("4", d["extension[0].length"]);
    // The value 6 in the record is binary 110. The lowest bit is back_button and is clear, the
    // next two are confirm_cancel and browse_appends_folder and are set, and the fourth,
    // allow_no_start_menu, is clear.
    const std::string switches =
        "back_button = false, confirm_cancel = true, browse_appends_folder = true, allow_no_start_menu = false";
    EXPECT_EQ(switches, d["extension[0].value"]);
    // A record with an unknown tag is listed with its tag and length alone; a value or name for it
    // would be invented.
    EXPECT_EQ(0u, d.count("extension[1].value"));
    EXPECT_EQ("32767", d["extension[1].tag"]);
    EXPECT_EQ(0u, d.count("extension[1].name"));
    EXPECT_EQ("3", d["extension[1].length"]);

    dumped = RunTool({"--dump", "setup.exe", "--json"}, dir.path());
    ASSERT_EQ(0, dumped.exitCode) << dumped.err;
    Json doc;
    ASSERT_TRUE(ParseJson(dumped.out, doc, error)) << error;
    // Falls back to null when the section itself is missing, so that the next line reports it and
    // nothing is looked up through a null pointer.
    const Json* records = doc.Find("settings") ? doc.Find("settings")->Find("extension") : nullptr;
    ASSERT_NE(nullptr, records);
    ASSERT_EQ(2u, records->items.size());
    ASSERT_TRUE(records->items[0].Find("name") && records->items[1].Find("tag"));
    EXPECT_EQ("WizardSwitches", records->items[0].Find("name")->text);
    EXPECT_EQ("32767", records->items[1].Find("tag")->text);

    verified = RunTool({"verify", "setup.exe"}, dir.path());
    // An unknown record does not make the installer fail the check; verify mentions it as skipped
    // and still returns 0.
    EXPECT_EQ(0, verified.exitCode) << verified.out;
    EXPECT_NE(std::string::npos, verified.out.find("settings extension: 2 record(s)")) << verified.out;
    EXPECT_NE(std::string::npos, verified.out.find("WizardSwitches (4 bytes: " + switches +
                                                   "), tag 32767 (3 bytes, not known here: skipped)\n"))
        << verified.out;
    verified = RunTool({"verify", "--json", "setup.exe"}, dir.path());
    EXPECT_EQ(0, verified.exitCode) << verified.out;
    ASSERT_TRUE(ParseJson(verified.out, result, error)) << error << "\n" << verified.out;
    records = result.Find("extension");
    ASSERT_NE(nullptr, records);
    ASSERT_EQ(2u, records->items.size());
    ASSERT_TRUE(records->items[0].Find("name") && records->items[0].Find("length"));
    EXPECT_EQ("WizardSwitches", records->items[0].Find("name")->text);
    EXPECT_EQ("4", records->items[0].Find("length")->text);
    ASSERT_NE(nullptr, records->items[0].Find("value"));
    EXPECT_EQ(switches, records->items[0].Find("value")->text);
    EXPECT_EQ(nullptr, records->items[1].Find("name"));
    EXPECT_EQ(nullptr, records->items[1].Find("value"));
    ASSERT_NE(nullptr, records->items[1].Find("tag"));
    EXPECT_EQ("32767", records->items[1].Find("tag")->text);
}

// Texts with quotes, backslashes, control characters and characters of the
// upper half of the code page come out as JSON strings of the same
// characters in UTF-8, and no control byte appears unescaped.
TEST(BuilderTest, JsonTextsAreEscapedAndInUtf8) {
    TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("p.toml",
              "[product]\nname = \"Q\\\" B\\\\ T\\t C\\u0001 D\\u007f € é ÿ ™\"\nversion = \"1\"\n"
              "[[files]]\nsource = \"a.txt\"\n");
    ToolResult r = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The characters after 0x7F are written as UTF-8 bytes: E2 82 AC for the euro sign, C3 A9 and
    // C3 BF for the two letters, E2 84 A2 for the trade mark sign. In Windows-1252 the euro and
    // trade mark signs lie between 0x80 and 0x9F, where Latin-1 has control characters, so a
    // Latin-1 conversion would fail here.
    const std::string expected = "Q\" B\\ T\t C\x01 D\x7f \xE2\x82\xAC \xC3\xA9 \xC3\xBF \xE2\x84\xA2";
    r = RunTool({"--dump", "setup.exe", "--json"}, dir.path());
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The cast matters where char is signed: the bytes of a UTF-8 character would be negative
    // there and count as below 0x20. Newlines are allowed because the document itself is laid out
    // in lines.
    for (char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    // Looks at the raw output before parsing, because the parsed text would be the same whether
    // 0x7F had been escaped or not.
    EXPECT_NE(std::string::npos, r.out.find("\"Q\\\" B\\\\ T\\t C\\u0001 D\\u007f \xE2\x82\xAC")) << r.out;
    Json doc;
    std::string error;
    ASSERT_TRUE(ParseJson(r.out, doc, error)) << error;
    const Json* settings = doc.Find("settings");
    ASSERT_NE(nullptr, settings);
    ASSERT_NE(nullptr, settings->Find("productName"));
    EXPECT_EQ(expected, settings->Find("productName")->text);
}

// verify reports the volumes beside the installer, and a missing one.
TEST(BuilderTest, VerifyJoinsTheVolumes) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 50000; ++i) content += char('a' + i * 7 % 26);
    dir.Write("data.bin", content);
    // Two stored copies of 50000 bytes are more than one volume of 65536 holds, so there is a
    // disk2.ZUD to report and later to remove.
    dir.Write("p.toml", "[product]\nname = \"Vol\"\nversion = \"1\"\n[archive]\ncompress = false\nvolume_size = 65536\n"
                        "[[files]]\nsource = \"data.bin\"\n[[files]]\nsource = \"data.bin\"\nname = \"copy.bin\"\n");
    ToolResult r = RunTool({"p.toml", "-o", "disk.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
    ASSERT_EQ(0, r.exitCode) << r.err;
    ASSERT_TRUE(dir.Exists("disk2.ZUD"));
    r = RunTool({"verify", "disk.exe"}, dir.path());
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("volume disk2.ZUD: " + std::to_string(dir.Read("disk2.ZUD").size()) +
                                            " bytes"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("SHA-256 digest")) << r.out;

    unlink((dir / "disk2.ZUD").c_str());
    // The failure is still reported as a JSON document on the standard output, with exit code 1 to
    // match, so a calling program can parse it in both cases.
    r = RunTool({"verify", "--json", "disk.exe"}, dir.path());
    EXPECT_EQ(1, r.exitCode);
    Json doc;
    std::string error;
    ASSERT_TRUE(ParseJson(r.out, doc, error)) << error << r.out;
    ASSERT_TRUE(doc.Find("ok") && doc.Find("message")) << r.out;
    EXPECT_FALSE(doc.Find("ok")->boolean);
    // A missing volume is told apart by its message alone; the document carries no code for it.
    EXPECT_EQ(nullptr, doc.Find("code"));
    EXPECT_NE(std::string::npos, doc.Find("message")->text.find("disk2.ZUD")) << r.out;

    r = RunTool({"verify", "nothing.exe"}, dir.path());
    EXPECT_EQ(1, r.exitCode);
    // verify writes its findings, a missing installer included, to the standard output, unlike the
    // builder's errors, which are looked for in err.
    EXPECT_NE(std::string::npos, r.out.find("nothing.exe")) << r.out;
}

}  // namespace

namespace {

// The example projects stay buildable and read back.
TEST(BuilderTest, ExamplesBuild) {
    // Pairs each example with the number of files it must pack, so a file added to an example's
    // folders needs this number changed as well.
    struct Example {
        const char* name;
        const char* fileCount;  // the files in its folders
    } examples[] = {{"minimal", "2"}, {"complete", "3"}};
    for (const Example& e : examples) {
        const char* example = e.name;
        SCOPED_TRACE(example);
        TempDir dir;
        std::string project = std::string(LANTHORN_SOURCE_DIR) + "/examples/" + example + "/project.toml";
        if (std::string(example) == "complete") {
            // Staged with a stand-in for its COM server, which only the
            // Windows build makes.
            dir.Write("NotesPreview.dll", "MZ");
            std::string staged = dir.path() + "/complete";
            // The script receives the library and the target folder. The project is then built
            // from the staged copy and not from the source tree, where this library would be
            // missing.
            std::string stage = "bash " + std::string(LANTHORN_SOURCE_DIR) + "/scripts/stage-complete.sh " +
                                dir.path() + "/NotesPreview.dll " + staged;
            ASSERT_EQ(0, system(stage.c_str()));
            project = staged + "/project.toml";
        }
        ToolResult built = RunTool({project, "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
        ASSERT_EQ(0, built.exitCode) << built.err;
        ToolResult dumped = RunTool({"--dump", "setup.exe"}, dir.path());
        ASSERT_EQ(0, dumped.exitCode) << dumped.err;
        std::map<std::string, std::string> d = ParseDump(dumped.out);
        // Prints the whole listing when the line is missing, before the index operator below could
        // turn it into an empty string.
        ASSERT_EQ(1u, d.count("fileCount")) << dumped.out;
        EXPECT_EQ(e.fileCount, d["fileCount"]);
    }
}

}  // namespace

namespace {

// An x64 program whose manifest asks for administrator rights, as the
// installer program's does.
std::string StubWithManifest(const TempDir& dir, const std::string& manifest) {
    // The manifest text is the whole content of .rsrc, with no resource directory around it; for
    // these tests it is enough that the text stands in the program once.
    std::vector<fixture::PeSection> sections = {{".text", std::string(700, '\xC3')}, {".data", "data"}, {".rsrc", manifest}};
    fixture::PeOptions options;
    options.pe32Plus = true;
    // The name is the same on each call, so a second call in the same folder replaces the first
    // stub, and a path returned earlier then leads to the new content.
    dir.Write("manifest-stub.exe", fixture::MakePe(sections, options));
    return dir / "manifest-stub.exe";
}

// The attribute and its spacing are what the user-scope build rewrites, so the test can look for
// the exact text before and after.
const char kAdministratorManifest[] =
    "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>";

}  // namespace

// install.scope = "user": the flag, the user's own shortcuts by default, and
// a program whose manifest runs it as its invoker (same length, nothing
// moved); a program without that manifest entry is refused.
TEST(BuilderTest, UserScopeRunsAsInvoker) {
    TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("p.toml", "[product]\nname = \"U\"\nversion = \"1\"\n[install]\nscope = \"user\"\n[[files]]\nsource = "
                        "\"a.txt\"\n");
    const std::string stub = StubWithManifest(dir, kAdministratorManifest);
    ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", stub, "--quiet"}, dir.path());
    ASSERT_EQ(0, built.exitCode) << built.err;
    const std::string program = dir.Read("setup.exe");
    EXPECT_EQ(std::string::npos, program.find("requireAdministrator"));
    // requireAdministrator has 20 letters and asInvoker 9, so 11 spaces make up the difference.
    // They stand behind the closing quote, where XML allows blanks between attributes; inside the
    // quotes they would change the value. The one space before uiAccess was there already.
    const std::string invoker = "<requestedExecutionLevel level=\"asInvoker\"" + std::string(11, ' ') + " uiAccess";
    EXPECT_NE(std::string::npos, program.find(invoker));
    ToolResult dumped = RunTool({"--dump", "setup.exe"}, dir.path());
    std::map<std::string, std::string> d = ParseDump(dumped.out);
    EXPECT_EQ("true", d["flags.UserScope"]);
    EXPECT_EQ("0", d["shortcutMode"]);  // the current user

    // The machine's scope leaves the program as it is.
    dir.Write("m.toml", "[product]\nname = \"M\"\nversion = \"1\"\n[install]\nscope = \"machine\"\n[[files]]\nsource = "
                        "\"a.txt\"\n");
    ASSERT_EQ(0, RunTool({"m.toml", "-o", "m.exe", "--stub", stub, "--quiet"}, dir.path()).exitCode);
    // The manifest entry must be found unchanged, spacing included, which shows that the rewriting
    // depends on the scope and not on the stub.
    EXPECT_NE(std::string::npos, dir.Read("m.exe").find(kAdministratorManifest));
    // A flag that is off has no line, so the index operator gives an empty string and the
    // comparison is for "not true".
    EXPECT_NE("true", ParseDump(RunTool({"--dump", "m.exe"}, dir.path()).out)["flags.UserScope"]);

    // Replaces the earlier stub under the same name, so the builds that need the manifest have to
    // come before this line.
    const std::string bare = StubWithManifest(dir, "no manifest here");
    built = RunTool({"p.toml", "-o", "setup.exe", "--stub", bare, "--quiet"}, dir.path());
    EXPECT_EQ(1, built.exitCode);
    EXPECT_NE(std::string::npos, built.err.find("does not ask for administrator rights in one place")) << built.err;
}

// What needs administrator rights is refused in user scope, at its key.
TEST(BuilderTest, UserScopeRefusesWhatNeedsAdministratorRights) {
    const std::string head = "[product]\nname = \"U\"\nversion = \"1\"\n";
    const std::string user = "[install]\nscope = \"user\"\n";
    // The second half of the message, common to all refusals for lack of rights. The cases hold
    // the first half with the place and the thing refused, and the two are looked for separately.
    const char* needs = "needs administrator rights, which an installation with install.scope = \"user\" does without";
    struct Case {
        std::string project;
        std::string message;
    } cases[] = {
        {head + "admin = \"required\"\n" + user, "p.toml:4: product.admin: \"required\" "},
        {head + "[flags]\nAddToAutoexecPath = true\n" + user, "p.toml:5: flags.AddToAutoexecPath: "},
        {head + "[flags]\nGrantDirectoryRights = true\n" + user, "p.toml:5: flags.GrantDirectoryRights: "},
        {head + "[flags]\nReplaceLockedFilesAtRestart = true\n" + user, "p.toml:5: flags.ReplaceLockedFilesAtRestart: "},
        {head + user + "shortcut_mode = \"all-users\"\n", "p.toml:6: install.shortcut_mode: \"all-users\" "},
        {head + user + "shared_folder = \"Vendor\"\n", "p.toml:6: install.shared_folder: the shared folder "},
        {head + user + "directory = \"HKLM\\\\Software\\\\V\\\\Dir\"\n", "p.toml:6: install.directory: a folder read from HKLM "},
        {head + user + "directory = \"%SystemDir%\\\\V\"\n", "p.toml:6: install.directory: the system folder "},
        {head + user + "previous_location_value = \"\\\\HKLM\\\\Software\\\\V\\\\Dir\"\n",
         "p.toml:6: install.previous_location_value: a value below HKLM "},
        {head + user + "[[files]]\nsource = \"a.txt\"\nkind = \"shared\"\n", "p.toml:8: files[0].kind: a shared file "},
        {head + user + "[[files]]\nsource = \"a.txt\"\nkind = \"com\"\n", "p.toml:8: files[0].kind: registering a COM server "},
        {head + user + "[[files]]\nsource = \"a.txt\"\nkind = \"typelib\"\n",
         "p.toml:8: files[0].kind: registering a type library "},
        {head + user + "[[files]]\nsource = \"a.txt\"\nkind = \"font\"\n", "p.toml:8: files[0].kind: installing a font "},
        {head + user + "[[files]]\nsource = \"a.txt\"\nkind = \"system\"\n",
         "p.toml:8: files[0].kind: a file in the system folder "},
        {head + user + "[[files]]\nsource = \"a.txt\"\ndestination = \"%SystemDir%\\\\a.txt\"\n",
         "p.toml:8: files[0].destination: the system folder "},
        {head + user + "[[registry]]\npath = \"\\\\HKLM\\\\Software\\\\V\\\\Name\"\n",
         "p.toml:7: registry[0].path: an entry below HKLM "},
        {head + user + "[[firewall]]\nport = 80\nname = \"n\"\n", "p.toml:7: firewall[0].port: a firewall exception "},
        {head + "[flags]\nUserScope = true\n", "p.toml:5: flags.UserScope: set by install.scope"},
        {head + "[install]\nscope = \"everyone\"\n", "p.toml:5: install.scope: must be one of \"machine\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        TempDir dir;
        dir.Write("p.toml", c.project);
        dir.Write("a.txt", "a");
        // The stub has the manifest entry that user scope needs, so a refusal cannot come from the
        // stub and must come from the project.
        ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubWithManifest(dir, kAdministratorManifest),
                                    "--quiet"},
                                   dir.path());
        EXPECT_EQ(1, built.exitCode);
        EXPECT_NE(std::string::npos, built.err.find(c.message)) << built.err;
        // The last two cases are faults of the project itself, a flag set by hand and an unknown
        // scope. Their messages do not speak of rights, so the common half is not expected there.
        if (c.message.find(": set by") == std::string::npos && c.message.find("must be one of") == std::string::npos)
            EXPECT_NE(std::string::npos, built.err.find(needs)) << built.err;
        EXPECT_FALSE(dir.Exists("setup.exe"));
    }
}
