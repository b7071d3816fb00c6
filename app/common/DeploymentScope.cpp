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

ScopeClasses::ScopeClasses(DeploymentScope scope) : root_(HKEY_CLASSES_ROOT), owned_(false) {
    if (scope != DeploymentScope::User) return;
    root_ = nullptr;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        root_ = key;
        owned_ = true;
    }
}

ScopeClasses::~ScopeClasses() {
    if (owned_) RegCloseKey(root_);
}
