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

// The scope's classes: HKEY_CLASSES_ROOT for the machine, HKCU\Software\Classes
// for the user (made when missing). The keys below are named from the
// predefined root, never from a handle of their own, so that the journal
// knows each key's full name and can undo what is changed there.
class ScopeClasses {
public:
    explicit ScopeClasses(DeploymentScope scope);
    HKEY Root() const { return root_; }
    // The folder of the class keys below Root(): "" or "Software\Classes".
    const char* Parent() const { return parent_; }
    // A class key's path below Root().
    String Key(const String& name) const;

private:
    HKEY root_;
    const char* parent_;
};
