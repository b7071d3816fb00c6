// The encoding of the texts an installation writes into its uninstall
// folder and reads back: Install.LOG and Uninstall.DAT. They are UTF-8, and
// the uninstall key says so in its value FileTextEncoding ("UTF-8"), not
// the files themselves (no byte-order mark). A key without that value is
// an earlier installation's, whose files hold the system's ANSI code page:
// they are converted to UTF-8 as they are read, so that an uninstaller or
// a reinstallation reads old and new files alike.
#pragma once

#include "core/String.h"
#include "system/FileErrorCode.h"
#include "system/Windows.h"

class RegistryKey;

extern const char kFileTextEncodingValue[];

// Whether the key records UTF-8 files; writes that record.
bool RecordsUtf8FileTexts(RegistryKey& key);
bool RecordUtf8FileTexts(RegistryKey& key);

// Reads a file of the uninstall folder as UTF-8: converted from the ANSI
// code page unless `utf8`.
FileErrorCode ReadUninstallFileText(const String& path, bool utf8, String& text);

// Rewrites a file of the ANSI code page as UTF-8 (Install.LOG of an earlier
// installation, before this run appends to it), with `security` for the new
// file; true when there is no such file.
bool ConvertToUtf8FileText(const String& path, SECURITY_ATTRIBUTES* security);
