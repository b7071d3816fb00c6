// The text of Uninstall.DAT, apart from any file: building it from the
// records, the string table, the auto-close list and the association and
// firewall texts, and parsing it back into lists. Portable, so the parser
// is tested and fuzzed natively; the file itself is read and written by
// UninstallDataFile.
//
// Layout: the record lines (a path, "~" + a directory, "!" + a classes-root
// key); then sections, each after an empty line and its header line:
// "[Strings]" ("~<number>" lines, each followed by its text), "[AutoClose]"
// (window class, a tab, window title), "[Associations]" (extension key,
// document-type key and verb joined by "~!~") and "[Firewall]" (the
// firewall entries as written by the firewall step). Lines end with CR LF.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"

// The rows saved for the uninstaller, in file order.
extern const StringRow kUninstallTextRows[22];

// The whole file text. Texts come from the settings' string table in the
// current language; every auto-close entry of autoClose is written, whatever
// its flags.
String BuildUninstallDataText(const String& recordLines, const InstallerSettings& settings,
                              const Array<AutoCloseEntry>& autoClose, const String& associationText,
                              const String& firewallText);
// The same with the settings' own auto-close entries.
String BuildUninstallDataText(const String& recordLines, const InstallerSettings& settings,
                              const String& associationText, const String& firewallText);

// What a parse adds to: the record lines (prefixes kept, empty lines too),
// the firewall lines, the associations (extension, document type and verb
// set, none of them blank), the auto-close entries (flag KeepForUninstaller)
// and the texts, stored into strings at the given language.
struct UninstallDataParse {
    Array<String>& fileLines;
    Array<String>& firewallLines;
    Array<FileAssociation>& associations;
    Array<AutoCloseEntry>& autoClose;
    StringTable& strings;
    int32 language;
};

// Parses any text; nothing in it is an error.
void ParseUninstallDataText(const String& text, UninstallDataParse& out);
