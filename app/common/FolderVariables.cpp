// Folder variables: the table of names and where their values come from.
#include "app/common/FolderVariables.h"

#include "system/FileSystem.h"
#include "system/ShellFolders.h"

namespace FolderVariables {
namespace {

const String* g_installDirectory = nullptr;
const String* g_uninstallDirectory = nullptr;
const String* g_sharedFolder = nullptr;
const String* g_productVersion = nullptr;

String Live(const String* value) { return value ? *value : String(); }

// "D:" for a path that starts with a drive letter and a colon, else empty.
String DriveWithColon(const String& path) {
    char letter = path.CharAt(0);
    if (!String::IsAsciiLetter(letter) || path.CharAt(1) != ':') return String();
    String drive(String::UpperChar(letter));
    drive.Append(':');
    return drive;
}

String InstallDrive() { return DriveWithColon(Live(g_installDirectory)); }

String InstallerDrive() {
    String drive = DriveWithColon(InstallerFilepath());
    drive.RemoveTrailingChar(':');
    return drive;
}

String BootDriveText() {
    String drive(BootDrive());
    drive.Append(':');
    return drive;
}

String InstallDirectoryValue() { return Live(g_installDirectory); }
String UninstallDirectoryValue() { return Live(g_uninstallDirectory); }
String SharedFolderValue() { return Live(g_sharedFolder); }
String ProductVersionValue() { return Live(g_productVersion); }

struct Variable {
    const char* name;
    String (*value)();
};

// Alphabetical, letter case ignored: a value inserted by one row is still
// searched by the rows after it, so "%WinDir%" (the last) is expanded even
// inside the values of earlier rows.
const Variable kVariables[] = {
    {"%AppDataAllDir%", AppDataAllDir},
    {"%AppDataDir%", AppDataDir},
    {"%BootDrive%", BootDriveText},
    {"%CommonDir%", CommonDir},
    {"%DesktopAllDir%", DesktopAllDir},
    {"%DesktopDir%", DesktopDir},
    {"%DeviceDir%", DeviceDir},
    {"%DocumentAllDir%", DocumentAllDir},
    {"%DocumentDir%", DocumentDir},
    {"%FavoritesAllDir%", FavoritesAllDir},
    {"%FavoritesDir%", FavoritesDir},
    {"%FontDir%", FontDir},
    {"%Inetpub%", InetpubDir},
    {"%InstallDir%", InstallDirectoryValue},
    {"%InstallDrive%", InstallDrive},
    {"%InstallerDir%", InstallerDir},
    {"%InstallerDrive%", InstallerDrive},
    {"%InstallerFilename%", InstallerFilename},
    {"%InstallerFilepath%", InstallerFilepath},
    {"%MediaDir%", MediaDir},
    {"%ProgramsDir%", ProgramsDir},
    {"%SharedDir%", SharedFolderValue},
    {"%SMProgramsAllDir%", SMProgramsAllDir},
    {"%SMProgramsDir%", SMProgramsDir},
    {"%StartMenuAllDir%", StartMenuAllDir},
    {"%StartMenuDir%", StartMenuDir},
    {"%StartupAllDir%", StartupAllDir},
    {"%StartupDir%", StartupDir},
    {"%SystemDir%", SystemDir},
    {"%Temp%", TempDir},
    {"%UninstallDir%", UninstallDirectoryValue},
    {"%Version%", ProductVersionValue},
    {"%WinDir%", WindowsDir},
};
const int kVariableCount = static_cast<int>(sizeof(kVariables) / sizeof(kVariables[0]));
static_assert(sizeof(kVariables) / sizeof(kVariables[0]) == 33, "the folder variable table has 33 rows");

}  // namespace

void SetSources(const String* installDirectory, const String* uninstallDirectory, const String* sharedFolder,
                const String* productVersion) {
    g_installDirectory = installDirectory;
    g_uninstallDirectory = uninstallDirectory;
    g_sharedFolder = sharedFolder;
    g_productVersion = productVersion;
}

bool Expand(String& text) {
    // A value is looked up only when the text names it: most texts name
    // one folder or none, and the lookups ask the shell and the registry.
    for (int i = 0; i < kVariableCount; ++i) {
        if (!text.ContainsNoCase(kVariables[i].name)) continue;
        String value = kVariables[i].value();
        text.ReplaceAll(kVariables[i].name, value.CStr(), true);
    }
    return ExpandEnvironment(text);
}

String Expanded(const String& text) {
    String copy(text);
    Expand(copy);
    return copy;
}

String ValueOf(const char* name) {
    for (int i = 0; i < kVariableCount; ++i) {
        if (String::CompareNoCase(kVariables[i].name, name) == 0) return kVariables[i].value();
    }
    return String();
}

int Count() { return kVariableCount; }
const char* NameAt(int index) { return (index >= 0 && index < kVariableCount) ? kVariables[index].name : ""; }

}  // namespace FolderVariables
