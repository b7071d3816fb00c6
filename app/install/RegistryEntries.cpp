// The text files, the product's keys and the registry values (see
// RegistryEntries.h).
#include "app/install/RegistryEntries.h"

#include <stdlib.h>

#include "app/common/FolderVariables.h"
#include "app/common/RunContext.h"
#include "app/journal/Journal.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"

namespace {

// Read-me and licence pages are at most this many.
const int32 kMaxTextPages = 20;

// Writes the non-empty pages as "<stem>.txt" (one page that is also the last
// of the list) or "<stem><n>.txt" with the page's number among the non-empty
// ones.
void WritePages(RunContext& run, const Array<String>& pages, const char* stem) {
    const int32 count = pages.Count() < kMaxTextPages ? pages.Count() : kMaxTextPages;
    int32 number = 0;
    for (int32 i = 0; i < count; ++i) {
        const String& text = pages[i];
        if (text.IsEmpty()) continue;
        ++number;
        String name;
        if (number == 1 && i == pages.Count() - 1) {
            name.AssignFormat("%s.txt", stem);
        } else {
            name.AssignFormat("%s%d.txt", stem, static_cast<int>(number));
        }
        const String path = JoinPath(run.choices.installationFolder, name);
        if (KeepBeforeWriting(run, path) && WriteFileReplacing(path, text)) {
            run.uninstallData.RecordForUninstall(path, RemoveFileRecord);
        }
    }
}

// "\HKLM\Key\Name" split at the last backslash into the key path and the
// value name; a path without a backslash names a value of the uninstall key.
bool SplitValuePath(const String& path, String& keyPath, String& valueName) {
    if (path.SplitAtLastChar('\\', keyPath, valueName)) return true;
    valueName = path;
    return false;
}

// Only an empty text deletes the value: a number 0 is written as 0.
Variant ValueOf(const UninstallData& entry, const String& data, uint32& flags) {
    flags = RegistryKey::DeleteWhenEmpty;
    if (entry.type == RegistryValueType::Number && !data.IsEmpty()) {
        flags = 0;
        return Variant::FromInteger(static_cast<int32>(atol(data.CStr())));
    }
    if (entry.type == RegistryValueType::ExpandableText) flags |= RegistryKey::AsExpandable;
    return Variant::FromText(data);
}

}  // namespace

void WriteTextFiles(RunContext& run) {
    const InstallerSettings& s = run.settings;
    if (s.Has(SettingsFlag::WriteReadmeFiles)) WritePages(run, s.readmeTexts, "readme");
    if (s.Has(SettingsFlag::WriteLicenseFiles)) WritePages(run, s.licenseTexts, "eula");
}

void CreateProductKeys(RunContext& run) {
    const String& name = run.settings.productRegistry;
    if (name.IsEmpty()) return;
    const String path = String("Software\\") + name;
    DWORD code = 0;
    // The user's own installation has no place below HKLM.
    const bool userScope = run.scope == DeploymentScope::User;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (userScope && root == HKEY_LOCAL_MACHINE) continue;
        RegistryKey key;
        if (key.Open(root, path.CStr(), 0, RegistryKey::ReadWriteAccess) == RegistryKey::OpenFailed) {
            code = GetLastError();
        }
    }
    if (code != 0) {
        run.log.errorText.AppendFormat("Error creating registry keys at \\Software\\%s\r\nCode %d: %s\r\n\r\n",
                                       name.CStr(), static_cast<int>(code), SystemErrorText(code).CStr());
    }
}

void WriteRegistryEntries(RunContext& run, RegistryKey& uninstallKey) {
    for (int32 i = 0; i < run.settings.registryValues.Count(); ++i) {
        const UninstallData& entry = run.settings.registryValues[i];
        const String data = FolderVariables::Expanded(entry.data);
        uint32 flags = 0;
        const Variant value = ValueOf(entry, data, flags);
        String keyPath, valueName;
        bool written = false;
        if (!SplitValuePath(entry.path, keyPath, valueName)) {
            written = uninstallKey.WriteVariant(valueName.CStr(), value, flags);
        } else {
            RegistryKey key;
            written = key.OpenPath(keyPath.CStr(), 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed &&
                      key.WriteVariant(valueName.CStr(), value, flags);
        }
        if (!written) {
            run.log.errorText.AppendFormat("Failed to save data in registry key \"%s\": %s\r\n", entry.path.CStr(),
                                           LastSystemErrorText().CStr());
        }
    }
}
