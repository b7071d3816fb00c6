// The rows of the string table by name. Every text the installer and the
// uninstaller show is one numbered row of that table; the builder gives each
// row an English default, a project may replace any of them, and the
// installer looks them up by these names. The numbers are part of the file
// format (projects and Uninstall.DAT name rows by number), so a row keeps its
// number for good and new rows are only ever added at the end.
#pragma once

#include "core/Platform.h"

enum class StringRow : int32 {
    SetupTitle = 0,                // "<product> Setup": background and uninstall-entry title
    Greeting = 1,                  // the greeting page
    ReinstallCaption = 2,          // caption of the reinstall question
    AlreadyInstalled = 3,          // reinstall question, versions not compared
    SameVersionInstalled = 4,      // reinstall question, equal version
    OlderVersionInstalled = 5,     // reinstall question, older version
    NewerVersionInstalled = 6,     // reinstall question, newer version
    ReinstallQuestion = 7,         // end of the reinstall question
    ProgressPreparing = 8,         // progress line
    NoVersionToUpdate = 9,         // an update without a suitable installation
    UninstallErrors = 10,          // parts not removed (%s)
    FolderPrompt = 11,             // folder page prompt
    RequiredProductMissing = 12,   // another product must be installed first (%s)
    CorruptInstaller = 13,         // the installer is damaged (%d)
    InvalidFolderName = 14,        // not a valid folder name
    UninstallDoneCaption = 15,     // caption of the uninstall-finished message
    DriveMissing = 16,             // the chosen drive does not exist (%c)
    RootFolderRefused = 17,        // the root folder of a drive was chosen
    SpecialFolderRefused = 18,     // Program Files or a system folder itself was chosen (%s)
    NotEnoughSpace = 19,           // too little free space (%s, %c, %s)
    QuestionCaption = 20,          // caption of questions
    ErrorCaption = 21,             // caption of error messages
    ConfirmExistingFolder = 22,    // install into an existing folder? (%s)
    ConfirmNewFolder = 23,         // install into a new folder? (%s)
    FolderPageTitle = 24,          // folder page title
    CannotCreateFolder = 25,       // a folder could not be created
    InsertDisk = 26,               // insert the next volume (%d, %c)
    NextDiskCaption = 27,          // caption of the volume question
    CancelQuestion = 28,           // cancel the installation?
    ProgressReading = 29,          // progress line
    WrongDisk = 30,                // not the volume asked for
    CannotWriteFile = 31,          // a file could not be written
    ProgressRegistering = 32,      // progress line
    UninstallShortcutTitle = 33,   // title of the uninstaller's shortcut
    UninstallDone = 34,            // the product has been removed
    SharedFileCaption = 35,        // caption of the shared-file question
    ProgressFinishing = 36,        // progress line
    RestartQuestion = 37,          // restart to complete the installation?
    ShortcutTitleFromFile = 38,    // shortcut title made from the file's (%s)
    ProgressHeading = 39,          // heading of the progress dialog
    InstallErrors = 40,            // errors occurred, view the log? (%s)
    InstallErrorsCaption = 41,     // caption of that question
    InstallDone = 42,              // installed successfully
    InstallDoneCaption = 43,       // caption of that message
    LicenseTitle = 44,             // licence page title
    LicenseAcceptButton = 45,      // licence accept button
    LicenseDeclineButton = 46,     // licence decline button
    LicensePrompt = 47,            // licence page prompt
    NextButton = 48,               // Next button
    CancelButton = 49,             // Cancel button
    ReadmeTitle = 50,              // read-me page title
    ReadmePrompt = 51,             // read-me page prompt
    BrowseButton = 52,             // Browse button
    UninstallQuestion = 53,        // remove the product?
    ProgressTitle = 54,            // "Installing <product>": progress title, archive checked, hidden file names
    UninstallProgressTitle = 55,   // progress title while uninstalling
    RemoveFontQuestion = 56,       // remove a font? (%s)
    RemoveFontCaption = 57,        // caption of that question
    CannotDeleteFile = 58,         // a file could not be deleted
    RemoveSharedFileQuestion = 59, // remove an unused shared file? (%s)
    Unused60 = 60,                 // no text; kept so that the later rows keep their numbers
    UnsupportedSystem = 61,        // cannot be installed on this system (%s)
    ProgressChecking = 62,         // progress line
    FirstLicensePage = 63,         // a first licence page (empty: none)
    FirstReadmePage = 64,          // a first read-me page (empty: none)
    GreetingTitle = 65,            // greeting page title
    NetworkFolderRefused = 66,     // a folder not on a local drive was chosen
    ProgressRemovingFonts = 67,    // uninstall progress line
    ProgressRemovingFiles = 68,    // uninstall progress line
    ProgressRemovingRegistry = 69, // uninstall progress line
    ProgressRemovingAssociations = 70,  // uninstall progress line
    UninstallProgressHeading = 71, // heading of the uninstall progress dialog
    InstalledVersionTooOld = 72,   // the installed version is too old to update
    FolderNotWritable = 73,        // the chosen folder cannot be written (%s)
    UninstallRestartQuestion = 74, // restart to finish removing?
    PasswordTitle = 75,            // password page title
    PasswordPrompt = 76,           // password page prompt
    AdministratorRequired = 77,    // administrator rights are required
    AdministratorQuestion = 78,    // no administrator rights, continue anyway?
    YesButton = 79,                // Yes button
    NoButton = 80,                 // No button
    Needs64BitWindows = 81,        // a 64-bit Windows is needed
    LanguagePrompt = 82,           // language page prompt
    SummaryOpenDocumentation = 83, // summary box: open the documentation
    SummaryRunProduct = 84,        // summary box: run the product
    SummaryViewLog = 85,           // summary box: view the log
    LogShortcutTitle = 86,         // title of the log's shortcut
    SummaryVisitWebSite = 87,      // summary box: visit the web site
    StartMenuPrompt = 88,          // Start-menu page prompt
    StartMenuTitle = 89,           // Start-menu page title
    InstallButton = 90,            // Install button
    BackButton = 91,               // Back button
    SpaceRequired = 92,            // folder page: the space the installation needs (%s)
    SpaceAvailable = 93,           // folder page: the space free on the folder's drive (%s)
    NoStartMenuShortcuts = 94,     // Start-menu page: the box that refuses the shortcuts
};

// The number of named rows, one more than the last. A project may add rows
// after them; those are reached as StringRow(number).
const int32 kStringRowCount = 95;
static_assert(static_cast<int32>(StringRow::NoStartMenuShortcuts) + 1 == kStringRowCount,
              "kStringRowCount follows the last named row");

// The number of a row, as stored in the table and in the files.
constexpr int32 RowNumber(StringRow row) { return static_cast<int32>(row); }
