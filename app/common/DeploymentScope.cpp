// Whom an installation is for (see DeploymentScope.h).
#include "app/common/DeploymentScope.h"

#include "format/InstallerSettings.h"

DeploymentScope ScopeOfSettings(const InstallerSettings& settings) {
    return settings.Has(SettingsFlag::UserScope) ? DeploymentScope::User : DeploymentScope::Machine;
}

HKEY ScopeRoot(DeploymentScope scope) {
    return scope == DeploymentScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

const char* ScopeRootName(DeploymentScope scope) {
    return scope == DeploymentScope::User ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

ScopeClasses::ScopeClasses(DeploymentScope scope)
    : root_(scope == DeploymentScope::User ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT),
      parent_(scope == DeploymentScope::User ? "Software\\Classes" : "") {}

String ScopeClasses::Key(const String& name) const {
    if (!*parent_) return name;
    String key(parent_);
    key.Append('\\');
    key.Append(name);
    return key;
}
