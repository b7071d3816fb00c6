// The run context (see RunContext.h).
#include "app/common/RunContext.h"

#include "system/PathName.h"

RunContext::RunContext(const InstallerSettings& runSettings, const CommandLineOptions& commandLine)
    : settings(runSettings),
      options(commandLine),
      automatic(commandLine.automatic || runSettings.Has(SettingsFlag::AutomaticMode)),
      scope(ScopeOfSettings(runSettings)) {
    choices.installationFolder = commandLine.installDirectory;
    choices.defaultDirectory = runSettings.defaultDirectory;
    choices.startMenuFolder = runSettings.startMenuFolder;
    choices.flags = runSettings.flags;
    choices.uninstallerAutoClose = runSettings.autoClose;
}

String RunContext::InstallLogPath() const {
    if (choices.uninstallFolder.IsBlank()) return String();
    return JoinPath(choices.uninstallFolder, "Install.LOG");
}

String RunContext::UninstallDataPath() const {
    // UninstallDataFile::Save takes the empty result as the sign that it has no place to write.
    if (choices.uninstallFolder.IsBlank()) return String();
    return JoinPath(choices.uninstallFolder, "Uninstall.DAT");
}
