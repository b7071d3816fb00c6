// Printing an existing installer: its section and header, every settings
// field and flag by name, the string table and the file list, as
// "key = value" lines or as one JSON document. The installer
// is read with the installer's own readers, so a damaged one ends exactly
// as the installer would end: with its numbered corrupt-installer message
// and exit code 1.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace lanthorn {

// Returns false (with a message) for problems outside the payload format,
// such as a file that cannot be opened or a missing volume.
bool DumpInstaller(const std::string& path, bool json, FILE* out, std::string& error);

// The wizard's switches as --dump and verify show them, by their [wizard]
// keys: "back_button = false, confirm_cancel = true, ...".
std::string WizardSwitchesText(uint32_t switches);

}  // namespace lanthorn
