// Start-up, the choice between the uninstall run and the installation and
// the usage error (see Startup.h).
#include "app/program/Startup.h"

#include <stdlib.h>

#include "app/common/CrashReport.h"
#include "app/common/ExitCodes.h"
#include "app/common/FolderVariables.h"
#include "app/common/InstallerPayload.h"
#include "app/common/MessageBoxes.h"
#include "app/common/RunContext.h"
#include "app/common/RunLock.h"
#include "app/frontend/Wizard.h"
#include "app/install/InstallSequence.h"
#include "app/install/UninstallRegistration.h"
#include "app/journal/Journal.h"
#include "app/journal/Rollback.h"
#include "app/program/FatalErrorBox.h"
#include "app/uninstall/UninstallRun.h"
#include "core/DataStream.h"
#include "core/FatalError.h"
#include "system/DirectoryListing.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Process.h"
#include "system/Security.h"
#include "system/SystemLibrary.h"
#include "ui/MessagePump.h"

#include <ole2.h>

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The installer's own file, open for reading while the process runs.
DiskFile installerFile;

// The installation run, for the two routines that end the process from
// wherever it is (a crash, a damaged archive); null until the run starts.
RunContext* g_run = nullptr;

// The uninstall run: needs no payload, so it is decided before the
// installer's own file is touched.
[[noreturn]] void RunUninstallPath(const CommandLineOptions& options) {
    if (options.uninstallName.IsEmpty()) UsageError("Product name required");
    // The exit code says how the run ended (0 only when the product was
    // removed): scripts and software-management tools read it.
    UninstallOutcome outcome = RunUninstall(options);
    ExitInstaller(static_cast<int>(outcome));
}

// A damaged installer ends the run with its numbered message. What the run
// changed until then is rolled back first (its log goes to the temporary
// folder); before the first change, the folders the front end made go
// again while they are empty.
void EndOfCorruptInstallation(int code) {
    if (!g_run) return;
    if (!g_run->journal) {
        RemoveEmptyFoldersOfRun(g_run->state);
        return;
    }
    RollBackInstallation(*g_run, CorruptInstallerText(code).CStr());
    FinalReport(*g_run, g_run->choices.reinstall, false, g_run->log.errorText);
}

// A crash ends the process where it is: a run that was not committed is
// rolled back later, by its uninstaller or the next installer, and its log
// goes to the temporary folder.
int EndOfCrashedInstallation(const CrashRecord& record) {
    if (!g_run) return 1;
    if (g_run->journal) {
        g_run->log.tempFolderNote =
            "The installation ended before it was committed: its uninstaller or the next installation of the "
            "product undoes it. This log was written to the temporary folder.\r\n";
    }
    return RecordCrash(*g_run, record);
}

[[noreturn]] void RunInstallationPath(const CommandLineOptions& options) {
    SetCrashHandler(EndOfCrashedInstallation);
    SetCorruptInstallerHandler(EndOfCorruptInstallation);

    // The installer reads itself through the module file name: the first
    // token of the command line is whatever the caller chose to put there.
    // Others may go on reading and writing the file meanwhile.
    String path = ProgramPath();
    FileErrorCode error = installerFile.Open(path.CStr(), OpenExisting | NoWrite | ShareRead | ShareWrite);
    if (error != FileErrorCode::Success) {
        FatalErrorFormat("Error code 1: The installer could not open itself.\r\nFilename: %s\r\nError #%d: %s",
                         path.CStr(), static_cast<int>(error), FileErrorText(error));
    }

    PayloadHeader header;
    String uninstallerImage;
    ReadInstallerPayload(installerFile, options, header, uninstallerImage);
    const InstallerSettings& settings = Settings();
    // This function never returns: every way out ends the process, so the
    // run lives until then.
    RunContext run(settings, options);
    run.state.payloadHeader = header;
    run.state.uninstallerImage = static_cast<String&&>(uninstallerImage);
    g_run = &run;
    SetErrorBoxesShown(run.ShowsErrorBoxes());
    SetCancelExitCode(InstallExitCode(run.choices.flags, InstallEnd::Cancelled, false));
    FolderVariables::SetSources(&run.choices.installationFolder, &run.choices.uninstallFolder, &settings.sharedPath,
                                &settings.productVersion);

    // Before anything is closed, asked or written: one run of a product at
    // a time.
    String busy;
    if (!TakeRunLock(UninstallKeyName(settings), settings.productName, busy)) {
        ReportRefusal(run, busy);
        ExitInstaller(InstallExitCode(run.choices.flags, InstallEnd::InProgress, false));
    }
    // An installation of the product that was ended part-way is rolled back
    // (or, committed, finished) before the front end looks for a previous
    // installation. One that cannot be undone whole is in the way.
    const Recovery recovery = RecoverInterruptedRun(UninstallKeyName(settings), run.scope, String(), run.log.logText);
    if (recovery == Recovery::Finished) ReportCheckpoint("recovered");
    if (recovery == Recovery::Stuck) {
        ReportRefusal(run, String::Format("An earlier installation of %s that was ended part-way could not be undone.",
                                          settings.productName.CStr()));
        ExitInstaller(InstallExitCode(run.choices.flags, InstallEnd::Refused, false));
    }
    if (!RunFrontEnd(run, StoredSettingsFlags(), run.state.payloadHeader.fileSizes)) {
        // Cancelled or refused: the folders the directory page made go again
        // while they are empty.
        RemoveEmptyFoldersOfRun(run.state);
        ExitInstaller(FrontEndExitCode(run.choices.flags));
    }
    RunInstallSequence(run);
}

}  // namespace

void RestrictDllSearch() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    typedef BOOL(WINAPI * SetDllDirectoryFunction)(const char*);
    SetDefaultDllDirectoriesFunction setDefault =
        Kernel32Entry<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SetDllSearchRestricted(true);
        return;
    }
    // Older systems: at least take the program's current folder out of the
    // search.
    SetDllDirectoryFunction setDirectory = Kernel32Entry<SetDllDirectoryFunction>("SetDllDirectoryA");
    if (setDirectory) setDirectory("");
}

void UsageError(const char* message) {
    String text = FormatUsageText(message, ProgramFileName().CStr());
    FatalError(text.CStr());
}

void RunInstaller(HINSTANCE instance, const char* commandLine) {
    // Before anything can load a DLL by name.
    RestrictDllSearch();
    InstallFatalErrorBox();

    // Long directory listings and waits for batches keep the windows
    // answering.
    SetListingPumpRoutine(PumpSomeMessages);
    SetWaitPumpRoutine(PumpSomeMessages);

    Handles().applicationCaption = kProgramCaption;
    OleInitialize(nullptr);
    // Kept for the whole run: the installer takes over files and folders
    // whose owners shut it out. Failure is of no consequence here.
    SetPrivilege(TakeOwnershipPrivilege, true);
    Handles().instance = instance;
    Handles().messageBoxIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

    // The command line as given. This function never returns, so the
    // options live as long as the process.
    CommandLineOptions options;
    String usageMessage;
    if (!ParseCommandLine(String(commandLine ? commandLine : ""), options, usageMessage))
        UsageError(usageMessage.CStr());
    if (options.usageRequested) {
        // Asked for, so no error: a plain box, and in automatic mode nothing.
        if (!options.automatic) {
            String text = FormatUsageText(nullptr, ProgramFileName().CStr());
            ShowMessage(text.CStr(), kProgramCaption, MB_OK | MB_ICONINFORMATION);
        }
        ExitInstaller(0);
    }
    // The log goes where the caller meant, whatever folder the run works in
    // later.
    if (!options.logPath.IsEmpty()) {
        String full = CanonicalPath(options.logPath);
        if (!full.IsEmpty()) options.logPath = full;
    }

    if (options.uninstall) RunUninstallPath(options);
    RunInstallationPath(options);
}
