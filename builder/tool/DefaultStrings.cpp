// The builder's English texts for every row of the string table that the
// installer and the uninstaller show. "<product>" is replaced by the product
// name when a text is shown; the printf conversions are filled in by the
// program.
#include "builder/tool/DefaultStrings.h"

#include "format/PayloadContainer.h"

namespace lanthorn {

namespace {

// Keeps the default texts in a constant array and hands them out by position, so a lookup is one
// bounds check and one array access, with no search. That works only while entry i holds the text
// of row number i. The row stored beside each text lets EveryRowInItsPlace prove this during
// compilation, and the static_asserts stop the build when it does not hold. DefaultString can
// therefore trust the order and never looks at the stored row. The array is constant, so there is
// nothing to initialize or lock before the first call.
struct DefaultText {
    // Read only by the compile-time check; DefaultString finds an entry by its index alone.
    // Changing this value without moving the entry stops the build instead of redirecting a
    // lookup.
    StringRow row;
    // Kept raw, with "<product>" and the printf conversions still in it. The number, order and
    // types of the conversions are a contract with the code that fills them in: NotEnoughSpace,
    // for example, takes a string, a character and a string, so rewording it must keep %s, %c, %s
    // in that order. A row without a text holds "", not a null pointer.
    const char* text;
};

// Listed in row order, each row once: DefaultString indexes by number, and
// the checks below refuse a table that misses, repeats or misplaces a row.
constexpr DefaultText kTexts[] = {
    {StringRow::SetupTitle, "<product> Setup"},
    {StringRow::Greeting,
     "Welcome to the installation of <product>.\r\n\r\nThis program will install <product> on your "
     "computer. It is strongly recommended that you close all other programs before you continue.\r\n\r\n"
     "Click Next to continue, or Cancel to leave the installation."},
    {StringRow::ReinstallCaption, "<product> Setup"},
    {StringRow::AlreadyInstalled, "<product> is already installed in this folder:"},
    {StringRow::SameVersionInstalled, "This version of <product> is already installed in this folder:"},
    {StringRow::OlderVersionInstalled, "An older version of <product> is installed in this folder:"},
    {StringRow::NewerVersionInstalled, "A newer version of <product> is installed in this folder:"},
    {StringRow::ReinstallQuestion, "Do you want to install <product> again and replace the existing installation?"},
    {StringRow::ProgressPreparing, "Preparing the installation..."},
    {StringRow::NoVersionToUpdate,
     "This program can only update an installation of <product>, and no suitable version of <product> "
     "was found on this computer."},
    {StringRow::UninstallErrors, "Some parts of <product> could not be removed:\r\n\r\n%s"},
    {StringRow::FolderPrompt, "Choose the folder in which <product> is to be installed:"},
    {StringRow::RequiredProductMissing, "%s must be installed before <product> can be installed."},
    {StringRow::CorruptInstaller, kCorruptInstallerText},
    {StringRow::InvalidFolderName, "This is not a valid folder name:"},
    {StringRow::UninstallDoneCaption, "<product> Uninstall"},
    {StringRow::DriveMissing, "Drive %c: does not exist. Please choose another folder."},
    {StringRow::RootFolderRefused, "Please choose a folder, not the root folder of a drive."},
    {StringRow::SpecialFolderRefused, "Please choose a folder inside %s rather than that folder itself."},
    {StringRow::NotEnoughSpace,
     "<product> needs %s of disk space, but drive %c: has only %s free.\r\n\r\n"
     "Do you want to continue anyway?"},
    {StringRow::QuestionCaption, "<product> Setup"},
    {StringRow::ErrorCaption, "Error"},
    {StringRow::ConfirmExistingFolder,
     "<product> will be installed in the existing folder\r\n%s\r\n\r\nDo you want to continue?"},
    {StringRow::ConfirmNewFolder,
     "<product> will be installed in the new folder\r\n%s\r\n\r\nDo you want to continue?"},
    {StringRow::FolderPageTitle, "Installation Folder"},
    {StringRow::CannotCreateFolder, "Failed to create the folder"},
    {StringRow::InsertDisk, "Please insert disk %d of the installation into drive %c:."},
    {StringRow::NextDiskCaption, "Next Disk"},
    {StringRow::CancelQuestion, "Do you really want to cancel the installation of <product>?"},
    {StringRow::ProgressReading, "Reading the installation files..."},
    {StringRow::WrongDisk, "This is not the right disk."},
    {StringRow::CannotWriteFile, "Failed to write the file"},
    {StringRow::ProgressRegistering, "Registering components..."},
    {StringRow::UninstallShortcutTitle, "Uninstall <product>"},
    {StringRow::UninstallDone, "<product> has been removed from your computer."},
    {StringRow::SharedFileCaption, "Remove Shared File"},
    {StringRow::ProgressFinishing, "Finishing the installation..."},
    {StringRow::RestartQuestion,
     "Windows must be restarted to complete the installation of <product>.\r\n\r\n"
     "Do you want to restart now?"},
    {StringRow::ShortcutTitleFromFile, "%s"},
    {StringRow::ProgressHeading, "Please wait while <product> is being installed."},
    {StringRow::InstallErrors,
     "Errors occurred during the installation. They are listed in the log file\r\n%s\r\n\r\n"
     "Do you want to view the log now?"},
    {StringRow::InstallErrorsCaption, "Installation Errors"},
    {StringRow::InstallDone, "<product> has been installed successfully."},
    {StringRow::InstallDoneCaption, "Installation Complete"},
    {StringRow::LicenseTitle, "License Agreement"},
    {StringRow::LicenseAcceptButton, "I &Agree"},
    {StringRow::LicenseDeclineButton, "&Decline"},
    {StringRow::LicensePrompt, "Please read the following license agreement carefully."},
    {StringRow::NextButton, "&Next >"},
    {StringRow::CancelButton, "Cancel"},
    {StringRow::ReadmeTitle, "Read Me"},
    {StringRow::ReadmePrompt, "Please read the following information."},
    {StringRow::BrowseButton, "B&rowse..."},
    {StringRow::UninstallQuestion, "Do you want to remove <product> and all of its components?"},
    {StringRow::ProgressTitle, "Installing <product>"},
    {StringRow::UninstallProgressTitle, "<product> Uninstall"},
    {StringRow::RemoveFontQuestion, "Do you want to remove the font %s?"},
    {StringRow::RemoveFontCaption, "Remove Font"},
    {StringRow::CannotDeleteFile, "Failed to delete the file"},
    {StringRow::RemoveSharedFileQuestion,
     "The shared file\r\n%s\r\nis no longer used by any program. Do you want to remove it?"},
    {StringRow::Unused60, ""},
    {StringRow::UnsupportedSystem, "<product> cannot be installed on %s."},
    {StringRow::ProgressChecking, "Checking the installation files..."},
    {StringRow::FirstLicensePage, ""},
    {StringRow::FirstReadmePage, ""},
    {StringRow::GreetingTitle, "Welcome"},
    {StringRow::NetworkFolderRefused, "Please choose a folder on a local drive."},
    {StringRow::ProgressRemovingFonts, "Removing fonts..."},
    {StringRow::ProgressRemovingFiles, "Removing files..."},
    {StringRow::ProgressRemovingRegistry, "Removing registry entries..."},
    {StringRow::ProgressRemovingAssociations, "Removing file associations..."},
    {StringRow::UninstallProgressHeading, "Please wait while <product> is being removed."},
    {StringRow::InstalledVersionTooOld,
     "The installed version of <product> is too old to be updated reliably.\r\n\r\n"
     "Do you want to continue anyway?"},
    {StringRow::FolderNotWritable, "The installation cannot write to the folder %s. Please choose another folder."},
    {StringRow::UninstallRestartQuestion,
     "Windows must be restarted to finish removing <product>. Do you want to restart now?"},
    {StringRow::PasswordTitle, "Password"},
    {StringRow::PasswordPrompt, "Please enter the installation password:"},
    {StringRow::AdministratorRequired, "You need administrator rights to install <product>."},
    {StringRow::AdministratorQuestion,
     "You do not have administrator rights, so <product> may not be installed correctly.\r\n\r\n"
     "Do you want to continue anyway?"},
    {StringRow::YesButton, "&Yes"},
    {StringRow::NoButton, "&No"},
    {StringRow::Needs64BitWindows, "This installation of <product> needs a 64-bit edition of Windows."},
    {StringRow::LanguagePrompt, "Please choose the language of the installation:"},
    {StringRow::SummaryOpenDocumentation, "Open the documentation"},
    {StringRow::SummaryRunProduct, "Run <product> now"},
    {StringRow::SummaryViewLog, "View the installation log"},
    {StringRow::LogShortcutTitle, "Installation Log"},
    {StringRow::SummaryVisitWebSite, "Visit the <product> web site"},
    {StringRow::StartMenuPrompt, "Choose the Start menu folder for the shortcuts of <product>:"},
    {StringRow::StartMenuTitle, "Start Menu Folder"},
    {StringRow::InstallButton, "&Install"},
    {StringRow::BackButton, "< &Back"},
    {StringRow::SpaceRequired, "Space required: %s"},
    {StringRow::SpaceAvailable, "Space available: %s"},
    {StringRow::NoStartMenuShortcuts, "Do not create shortcuts in the Start menu"},
};

// Taken from the array itself, whose size comes from its initializer, so an added or dropped entry
// changes this count and shows up against kStringRowCount.
constexpr int32 kTextCount = int32(sizeof(kTexts) / sizeof(kTexts[0]));

// Compares each entry's row number with its index. Greeting, for example, is the second entry, so
// its number must be 1; if it were swapped with SetupTitle, the check would already fail at index
// 0.
constexpr bool EveryRowInItsPlace() {
    // Must come before the loop, which runs to kStringRowCount: with one entry too few, the last
    // pass would read behind the end of kTexts, and the compiler would report an invalid constant
    // expression instead of a plain false.
    if (kTextCount != kStringRowCount) return false;
    for (int32 i = 0; i < kStringRowCount; ++i) {
        // One comparison covers all the mistakes: a repeated, skipped or misplaced row leaves at
        // least one entry whose number differs from its index.
        if (RowNumber(kTexts[i].row) != i) return false;
    }
    // With the counts equal and entry i holding row i throughout, no row can be missing or listed
    // twice.
    return true;
}

// Also implied by the next check, but stated separately so that a wrong number of entries gets its
// own message, apart from a wrong order.
static_assert(kTextCount == kStringRowCount, "one default text for every row");
static_assert(EveryRowInItsPlace(), "the default texts must list the rows in order, each once");

}  // namespace

// Returns a pointer into constant data that stays valid for the whole run; the caller must not
// free it. The result is never null, but an empty one does not prove that the row is unknown,
// since named rows such as Unused60 and FirstLicensePage have empty texts too.
const char* DefaultString(StringRow row) {
    int32 number = RowNumber(row);
    // A StringRow can carry a number that has no name, so the range is checked before indexing.
    // The first number refused at the upper end is kStringRowCount itself, as the last entry sits
    // at kStringRowCount - 1.
    if (number < 0 || number >= kStringRowCount) return "";
    // In bounds because the static_asserts tie the array's length to kStringRowCount, and the
    // right text because they tie each index to its row.
    return kTexts[number].text;
}

}  // namespace lanthorn
