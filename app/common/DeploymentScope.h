// Whom an installation is for, decided once per run and carried in it: the
// whole machine (administrator rights; the uninstall key below HKLM, Program
// Files, the classes root) or the signed-in user alone (no elevation; the
// uninstall key below HKCU, %LOCALAPPDATA%\Programs, HKCU\Software\Classes,
// files and folders with the user's own rights). An installation takes it
// from its settings (UserScope); an uninstall run from where it found the
// product's uninstall key.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

struct InstallerSettings;

enum class DeploymentScope { Machine, User };

DeploymentScope ScopeOfSettings(const InstallerSettings& settings);

// Where the scope's uninstall key and registry entries live: HKLM or HKCU,
// and that root's name for the log.
HKEY ScopeRoot(DeploymentScope scope);
const char* ScopeRootName(DeploymentScope scope);

// The scope's classes root, open while the object lives: HKEY_CLASSES_ROOT
// for the machine, HKCU\Software\Classes (made when missing) for the user.
class ScopeClasses {
public:
    explicit ScopeClasses(DeploymentScope scope);
    ~ScopeClasses();
    ScopeClasses(const ScopeClasses&) = delete;
    ScopeClasses& operator=(const ScopeClasses&) = delete;
    // Null when the user's key could not be opened: every operation on it
    // then fails, and nothing goes to the machine's classes instead.
    HKEY Root() const { return root_; }

private:
    HKEY root_;
    bool owned_;
};
