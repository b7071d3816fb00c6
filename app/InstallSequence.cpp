// The installation sequence, so far without its steps: it writes what the
// front end decided into the log text, makes the archive available (volume
// files joined, checksums checked), hands the log text to an attached
// debugger (the tests read it there) and ends the installation.
#include "app/InstallSequence.h"

#include "app/InstallLog.h"
#include "app/InstallerPayload.h"
#include "app/InstallerSettings.h"
#include "app/Startup.h"
#include "app/WizardState.h"
#include "system/Windows.h"

namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

void LogDecisions(String& log) {
    const InstallerSettings& settings = Settings();
    log.AppendFormat("Product: %s %s\r\n", settings.productName.CStr(), settings.productVersion.CStr());
    log.AppendFormat("Automatic mode: %s\r\n", YesNo(commandLineOptions.automatic));
    log.AppendFormat("Installation directory: %s\r\n", commandLineOptions.installDirectory.CStr());
    log.AppendFormat("Uninstall folder: %s\r\n", wizardState.uninstallFolder.CStr());
    log.AppendFormat("Shared folder: %s\r\n", settings.sharedPath.CStr());
    log.AppendFormat("Start menu folder: %s\r\n", settings.startMenuFolder.CStr());
    log.AppendFormat("Previous installation: %s\r\n", YesNo(wizardState.previousFound));
    log.AppendFormat("Previous location: %s\r\n", wizardState.previousLocation.CStr());
    log.AppendFormat("Existing version: %s\r\n", wizardState.existingVersion.CStr());
    log.AppendFormat("Reinstall: %s\r\n", YesNo(wizardState.reinstall));
    log.AppendFormat("Upgrade: %s\r\n", YesNo(wizardState.upgrade));
    log.AppendFormat("Required space: %s\r\n", String::FromInt64(wizardState.requiredSpace).CStr());
    log.AppendFormat("Create uninstaller: %s\r\n", YesNo(settings.Has(SettingsFlag::CreateUninstaller)));
    log.AppendFormat("Uninstaller image: %d bytes\r\n", UninstallerImage().Length());
}

}  // namespace

void RunInstallSequence() {
    String& log = installLog.logText;
    LogDecisions(log);

    LoadedArchive archive;
    if (!LoadInstallerArchive(archive)) ExitInstaller(1);
    log.AppendFormat("Archive: %s bytes\r\n", String::FromInt64(archive.cursor.Length()).CStr());

    OutputDebugStringA(log.CStr());
    ExitInstaller(1);
}
