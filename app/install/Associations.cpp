// File-type associations and their undo half (see Associations.h).
#include "app/install/Associations.h"

#include "app/common/FolderVariables.h"
#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"
#include "format/UninstallDataText.h"
#include "system/DiskFile.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

// Writes file associations below HKEY_CLASSES_ROOT and later undoes them from backup values stored
// beside the ones it replaced. On the way in, each record first settles which document type its
// extension names, then that type receives its description, icon and verb, and a line is logged
// for the uninstaller. On the way out the same keys are visited again, restoring what has a backup
// and deleting what is left empty. Both directions must be given the same product name, because
// the name of the backup value is derived from it.
const char kDefaultValue[] = "";

// An index outside the list gives an empty name, and CreateAssociations then applies only the
// records that carry no language of their own.
String LanguageOfRun(const InstallerSettings& settings) {
    const Array<String>& names = settings.strings.languageNames;
    const int32 index = settings.currentLanguage;
    return index >= 0 && index < names.Count() ? names[index] : String();
}

// Keeps the key's default value under backupName when it is set and differs
// from the new text (letter case aside), then writes the new text. A backup
// that is there already is the value from before the product's first
// installation: a later one (a reinstallation, an upgrade) never replaces
// it with the product's own earlier text.
// `earlier`: the key holds what the product's previous installation wrote
// (a reinstallation), which is never taken for the user's own.
bool BackUpAndSetDefault(RegistryKey& key, const String& text, const String& backupName, bool earlier) {
    String current = key.ReadString(kDefaultValue, "", 0);
    if (!earlier && !current.IsEmpty() && current.CompareNoCase(text) != 0 && !key.ValueExists(backupName.CStr()))
        key.WriteString(backupName.CStr(), current, 0);
    return key.WriteString(kDefaultValue, text, 0);
}

// Whether the previous installation's associations name the key.
bool Named(const Array<FileAssociation>& earlier, const String& key, bool type) {
    for (const FileAssociation& association : earlier) {
        if ((type ? association.documentType : association.extension).CompareNoCase(key) == 0) return true;
    }
    return false;
}

// A reinstallation's previous associations, from the Uninstall.DAT it
// replaces.
Array<FileAssociation> EarlierAssociations(const RunContext& run) {
    Array<FileAssociation> associations;
    String text;
    if (!run.choices.reinstall || ReadFileToString(run.UninstallDataPath(), text) != FileErrorCode::Success)
        return associations;
    Array<String> lines, firewall;
    Array<AutoCloseEntry> autoClose;
    StringTable strings;
    UninstallDataParse parse = {lines, firewall, associations, autoClose, strings, 0};
    ParseUninstallDataText(text, parse);
    return associations;
}

// Puts the key's default value back from its backup and drops the backup;
// false when the key holds none.
bool RestoreDefault(RegistryKey& key, const String& backupName) {
    String backup = key.ReadString(backupName.CStr(), "", 0);
    // A blank backup counts as none, so callers go on to remove the entry instead of restoring an
    // empty text.
    if (backup.IsBlank()) return false;
    key.WriteString(kDefaultValue, backup, 0);
    key.DeleteValue(backupName.CStr());
    return true;
}

// The document-type key: description, icon and the verb with its command.
// True when the command was written.
bool WriteDocumentType(const ScopeClasses& classes, const FileAssociation& record, const String& documentType, bool useExisting,
                       const String& backupName, bool earlier) {
    RegistryKey type;
    if (type.Open(classes.Root(), classes.Key(documentType).CStr(), 0, RegistryKey::ReadWriteAccess) == RegistryKey::OpenFailed)
        return false;
    if (!useExisting && !record.description.IsEmpty())
        BackUpAndSetDefault(type, record.description, backupName, earlier);
    if (!record.icon.IsEmpty() &&
        type.OpenSub("DefaultIcon", 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        BackUpAndSetDefault(type, FolderVariables::Expanded(record.icon), backupName, earlier);
        type.Close();
    }
    // A blank verb would name "shell" itself.
    if (record.verb.IsBlank()) return false;
    bool associated = false;
    if (type.OpenSub("shell", 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        if (record.flags & FileAssociation::DefaultVerb) BackUpAndSetDefault(type, record.verb, backupName, earlier);
        if (type.OpenSub(record.verb.CStr(), 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
            type.WriteString(kDefaultValue, record.verbText, 0);
            if (type.OpenSub("command", 0, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
                associated = BackUpAndSetDefault(type, FolderVariables::Expanded(record.command), backupName, earlier);
                type.Close();
            }
            type.Close();
        }
        type.Close();
    }
    return associated;
}

void CreateAssociation(RunContext& run, const ScopeClasses& classes, const FileAssociation& record, const String& backupName,
                       const Array<FileAssociation>& earlier) {
    String& errors = run.log.errorText;
    String extension = record.extension;
    if (!extension.StartsWithChar('.')) extension.Prepend('.');
    String documentType = record.documentType;
    bool useExisting = documentType.IsEmpty() || documentType.StartsWithChar('!');

    RegistryKey key;
    const uint32 openFlags = record.documentType.IsEmpty() ? uint32(RegistryKey::OpenOnly) : 0u;
    if (key.Open(classes.Root(), classes.Key(extension).CStr(), openFlags, RegistryKey::ReadWriteAccess) ==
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
        if (!useExisting) BackUpAndSetDefault(key, documentType, backupName, Named(earlier, extension, false));
        key.Close();
    }

    const bool associated = WriteDocumentType(classes, record, documentType, useExisting, backupName,
                                              Named(earlier, documentType, true));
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
    // The order of the tests matters: the verb is deleted only if its command had no backup, and
    // the default value is looked at only after that deletion succeeded and no earlier default
    // came back.
    if (!commandRestored && type.DeleteSubKey(verb.CStr(), 0) == RegistryKey::Deleted && !defaultRestored &&
        type.ReadString(kDefaultValue, "", 0).CompareNoCase(verb) == 0) {
        // The default action named the verb that is gone.
        type.DeleteValue(kDefaultValue);
    }
    // Must be asked while "shell" is still the open level; the deletion then runs from its parent,
    // after Close.
    const bool empty = !type.HasSubKeys();
    type.Close();
    if (empty) type.DeleteSubKey("shell", 0);
}

void RemoveAssociation(const ScopeClasses& classes, const FileAssociation& association, const String& backupName) {
    const String& extension = association.extension;
    const String& documentType = association.documentType;
    bool extensionRestored = false;
    bool extensionOurs = true;
    {
        RegistryKey key;
        if (key.Open(classes.Root(), classes.Key(extension).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) !=
            RegistryKey::OpenFailed) {
            String named = key.ReadString(kDefaultValue, "", 0);
            // Another program that took the extension over since keeps it.
            extensionOurs = named.IsEmpty() || named.CompareNoCase(documentType) == 0;
            if (extensionOurs) extensionRestored = RestoreDefault(key, backupName);
        }
    }

    RegistryKey type;
    if (type.Open(classes.Root(), classes.Key(documentType).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) ==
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
    RegistryKey parent;
    parent.DeleteKey(classes.Root(), classes.Parent(), documentType.CStr(), 0);
    if (extensionRestored || !extensionOurs) return;
    // The extension names the type no more; its key goes unless another
    // program keeps something of its own in it.
    RegistryKey key;
    if (key.Open(classes.Root(), classes.Key(extension).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) ==
        RegistryKey::OpenFailed) {
        return;
    }
    key.DeleteValue(kDefaultValue);
    const bool extensionEmpty = key.IsEmpty();
    key.Close();
    if (extensionEmpty) parent.DeleteKey(classes.Root(), classes.Parent(), extension.CStr(), 0);
}

}  // namespace

String AssociationBackupName(const String& productName) {
    // For the product "Foo\Bar" the result is "FooBar Backup". Changing this rule would leave the
    // backups of existing installations unfound by their uninstallers.
    String name = productName + " Backup";
    name.RemoveChars("\\\r\n\t");
    return name;
}

void CreateAssociations(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    if (settings.associations.IsEmpty()) return;
    const String language = LanguageOfRun(settings);
    const String backupName = AssociationBackupName(settings.productName);
    const Array<FileAssociation> earlier = EarlierAssociations(run);
    const ScopeClasses classes(run.scope);
    for (const FileAssociation& record : settings.associations) {
        if (record.extension.IsEmpty()) continue;
        if (!record.language.IsEmpty() && !record.language.Equals(language)) continue;
        CreateAssociation(run, classes, record, backupName, earlier);
    }
    NotifyAssociationsChanged();
}

void RemoveAssociations(const Array<FileAssociation>& associations, const String& productName, DeploymentScope scope) {
    if (associations.IsEmpty()) return;
    const String backupName = AssociationBackupName(productName);
    const ScopeClasses classes(scope);
    for (const FileAssociation& association : associations) RemoveAssociation(classes, association, backupName);
    NotifyAssociationsChanged();
}

void RemoveAssociationsNoLongerMade(const Array<FileAssociation>& earlier, const Array<FileAssociation>& now,
                                    const String& productName, DeploymentScope scope) {
    const String backupName = AssociationBackupName(productName);
    const ScopeClasses classes(scope);
    bool changed = false;
    for (const FileAssociation& old : earlier) {
        bool extensionUsed = false, typeUsed = false, verbUsed = false;
        for (const FileAssociation& made : now) {
            const bool type = made.documentType.CompareNoCase(old.documentType) == 0;
            extensionUsed = extensionUsed || made.extension.CompareNoCase(old.extension) == 0;
            typeUsed = typeUsed || type;
            verbUsed = verbUsed || (type && made.verb.CompareNoCase(old.verb) == 0);
        }
        if (verbUsed && extensionUsed) continue;
        changed = true;
        // A type this run does not use goes as the uninstaller takes it (an
        // extension that names this run's type now keeps that).
        if (!typeUsed) {
            RemoveAssociation(classes, old, backupName);
            continue;
        }
        // The type stays this run's: only a verb it has no more goes, and an
        // extension it does not name gets its earlier default back.
        if (!verbUsed) {
            RegistryKey shell;
            if (shell.Open(classes.Root(), classes.Key(old.documentType + "\\shell").CStr(), RegistryKey::OpenOnly,
                           RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
                shell.DeleteSubKey(old.verb.CStr(), 0);
            }
        }
        RegistryKey key;
        if (extensionUsed || key.Open(classes.Root(), classes.Key(old.extension).CStr(), RegistryKey::OpenOnly,
                                      RegistryKey::ReadWriteAccess) == RegistryKey::OpenFailed) {
            continue;
        }
        String named = key.ReadString(kDefaultValue, "", 0);
        if (named.CompareNoCase(old.documentType) != 0 || RestoreDefault(key, backupName)) continue;
        key.DeleteValue(kDefaultValue);
        const bool empty = key.IsEmpty();
        key.Close();
        RegistryKey parent;
        if (empty) parent.DeleteKey(classes.Root(), classes.Parent(), old.extension.CStr(), 0);
    }
    if (changed) NotifyAssociationsChanged();
}
