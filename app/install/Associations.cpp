// File-type associations and their undo half (see Associations.h).
#include "app/install/Associations.h"

#include "app/common/FolderVariables.h"
#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

const char kDefaultValue[] = "";

String LanguageOfRun(const InstallerSettings& settings) {
    const Array<String>& names = settings.strings.languageNames;
    const int32 index = settings.currentLanguage;
    return index >= 0 && index < names.Count() ? names[index] : String();
}

// Keeps the key's default value under backupName when it is set and differs
// from the new text (letter case aside), then writes the new text.
bool BackUpAndSetDefault(RegistryKey& key, const String& text, const String& backupName) {
    String current = key.ReadString(kDefaultValue, "", 0);
    if (!current.IsEmpty() && current.CompareNoCase(text) != 0) key.WriteString(backupName.CStr(), current, 0);
    return key.WriteString(kDefaultValue, text, 0);
}

// Puts the key's default value back from its backup and drops the backup;
// false when the key holds none.
bool RestoreDefault(RegistryKey& key, const String& backupName) {
    String backup = key.ReadString(backupName.CStr(), "", 0);
    if (backup.IsBlank()) return false;
    key.WriteString(kDefaultValue, backup, 0);
    key.DeleteValue(backupName.CStr());
    return true;
}

// The document-type key: description, icon and the verb with its command.
// True when the command was written.
bool WriteDocumentType(HKEY classes, const FileAssociation& record, const String& documentType, bool useExisting,
                       const String& backupName) {
    RegistryKey type;
    if (type.Open(classes, documentType.CStr(), 0, RegistryKey::ReadWriteAccess) == RegistryKey::OpenFailed)
        return false;
    if (!useExisting && !record.description.IsEmpty()) BackUpAndSetDefault(type, record.description, backupName);
    if (!record.icon.IsEmpty() &&
        type.OpenSub("DefaultIcon", 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        BackUpAndSetDefault(type, FolderVariables::Expanded(record.icon), backupName);
        type.Close();
    }
    // A blank verb would name "shell" itself.
    if (record.verb.IsBlank()) return false;
    bool associated = false;
    if (type.OpenSub("shell", 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        if (record.flags & FileAssociation::DefaultVerb) BackUpAndSetDefault(type, record.verb, backupName);
        if (type.OpenSub(record.verb.CStr(), 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
            type.WriteString(kDefaultValue, record.verbText, 0);
            if (type.OpenSub("command", 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
                associated = BackUpAndSetDefault(type, FolderVariables::Expanded(record.command), backupName);
                type.Close();
            }
            type.Close();
        }
        type.Close();
    }
    return associated;
}

void CreateAssociation(RunContext& run, HKEY classes, const FileAssociation& record, const String& backupName) {
    String& errors = run.log.errorText;
    String extension = record.extension;
    if (!extension.StartsWithChar('.')) extension.Prepend('.');
    String documentType = record.documentType;
    bool useExisting = documentType.IsEmpty() || documentType.StartsWithChar('!');

    RegistryKey key;
    const uint32 openFlags = record.documentType.IsEmpty() ? uint32(RegistryKey::OpenOnly) : 0u;
    if (key.Open(classes, extension.CStr(), openFlags, RegistryKey::ReadWriteAccess) ==
        RegistryKey::OpenFailed) {
        if (useExisting) {
            errors.AppendFormat("Association failed/key inaccessible:  \"%s\".\r\n\r\n", extension.CStr());
            return;
        }
    } else {
        if (useExisting) {
            String named = key.ReadString(kDefaultValue, "", 0);
            if (!named.IsEmpty()) {
                documentType = named;
            } else if (documentType.StartsWithChar('!')) {
                documentType.RemoveFirst(1);
                useExisting = false;
            } else {
                errors.AppendFormat("Association failed/no label:  \"%s\".\r\n\r\n", extension.CStr());
                return;
            }
        }
        if (!useExisting) BackUpAndSetDefault(key, documentType, backupName);
        key.Close();
    }

    const bool associated = WriteDocumentType(classes, record, documentType, useExisting, backupName);
    run.uninstallData.associationText.AppendFormat("%s~!~%s~!~%s\r\n", extension.CStr(), documentType.CStr(),
                                                   record.verb.CStr());
    if (!associated) errors.AppendFormat("Failed to associate file type:  \"%s\".\r\n\r\n", extension.CStr());
}

// Undoes the verb: its command's earlier text comes back, or the verb goes
// with everything below it; so does "shell" once it is empty.
void RemoveVerb(RegistryKey& type, const String& verb, const String& backupName) {
    if (type.OpenSub("shell", RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) == RegistryKey::OpenFailed) return;
    const bool defaultRestored = RestoreDefault(type, backupName);
    bool commandRestored = false;
    if (type.OpenSub(verb.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        if (type.OpenSub("command", RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
            commandRestored = RestoreDefault(type, backupName);
            type.Close();
        }
        type.Close();
    }
    if (!commandRestored && type.DeleteSubKey(verb.CStr(), 0) == RegistryKey::Deleted && !defaultRestored &&
        type.ReadString(kDefaultValue, "", 0).CompareNoCase(verb) == 0) {
        // The default action named the verb that is gone.
        type.DeleteValue(kDefaultValue);
    }
    const bool empty = !type.HasSubKeys();
    type.Close();
    if (empty) type.DeleteSubKey("shell", 0);
}

void RemoveAssociation(HKEY classesRoot, const FileAssociation& association, const String& backupName) {
    const String& extension = association.extension;
    const String& documentType = association.documentType;
    bool extensionRestored = false;
    bool extensionOurs = true;
    {
        RegistryKey key;
        if (key.Open(classesRoot, extension.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) !=
            RegistryKey::OpenFailed) {
            String named = key.ReadString(kDefaultValue, "", 0);
            // Another program that took the extension over since keeps it.
            extensionOurs = named.IsEmpty() || named.CompareNoCase(documentType) == 0;
            if (extensionOurs) extensionRestored = RestoreDefault(key, backupName);
        }
    }

    RegistryKey type;
    if (type.Open(classesRoot, documentType.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) ==
        RegistryKey::OpenFailed) {
        return;
    }
    RestoreDefault(type, backupName);
    if (type.OpenSub("DefaultIcon", RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        const bool iconRestored = RestoreDefault(type, backupName);
        type.Close();
        if (!iconRestored) type.DeleteSubKey("DefaultIcon", 0);
    }
    RemoveVerb(type, association.verb, backupName);
    const bool typeEmpty = !type.HasSubKeys();
    type.Close();
    if (!typeEmpty) return;
    RegistryKey classes;
    classes.DeleteKey(classesRoot, "", documentType.CStr(), 0);
    if (extensionRestored || !extensionOurs) return;
    // The extension names the type no more; its key goes unless another
    // program keeps something of its own in it.
    RegistryKey key;
    if (key.Open(classesRoot, extension.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) ==
        RegistryKey::OpenFailed) {
        return;
    }
    key.DeleteValue(kDefaultValue);
    const bool extensionEmpty = key.IsEmpty();
    key.Close();
    if (extensionEmpty) classes.DeleteKey(classesRoot, "", extension.CStr(), 0);
}

}  // namespace

String AssociationBackupName(const String& productName) {
    String name = productName + " Backup";
    name.RemoveChars("\\\r\n\t");
    return name;
}

void CreateAssociations(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    if (settings.associations.IsEmpty()) return;
    const String language = LanguageOfRun(settings);
    const String backupName = AssociationBackupName(settings.productName);
    const ScopeClasses classes(run.scope);
    for (const FileAssociation& record : settings.associations) {
        if (record.extension.IsEmpty()) continue;
        if (!record.language.IsEmpty() && !record.language.Equals(language)) continue;
        CreateAssociation(run, classes.Root(), record, backupName);
    }
    NotifyAssociationsChanged();
}

void RemoveAssociations(const Array<FileAssociation>& associations, const String& productName, DeploymentScope scope) {
    if (associations.IsEmpty()) return;
    const String backupName = AssociationBackupName(productName);
    const ScopeClasses classes(scope);
    for (const FileAssociation& association : associations) RemoveAssociation(classes.Root(), association, backupName);
    NotifyAssociationsChanged();
}
