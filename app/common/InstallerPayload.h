// The payload of the running installer: reads it from the program's own
// file and loaded image at start-up (section, header, settings block,
// settings, uninstaller image) and keeps what the later steps need: the
// header with its file-size table, the settings' flags as stored, the
// uninstaller image, and the archive loading with its volume questions.
#pragma once

#include "core/String.h"
#include "format/PayloadContainer.h"

class DiskFile;
struct CommandLineOptions;
struct RunContext;

// Reads and checks the payload of `file` (the installer's own file, open
// for reading until the process ends) into the process-wide settings, with
// the command line's product name and installation directory; the payload
// header and the executable without its payload (for the uninstaller file)
// go to the last two. Damage ends the process through
// ReportCorruptInstaller.
void ReadInstallerPayload(DiskFile& file, const CommandLineOptions& options, PayloadHeader& header,
                          String& uninstallerImage);

// The 64-bit flag word exactly as the settings block holds it, before the
// settings reader derived anything (it clears NoWow64Redirection where the
// redirection cannot be switched off).
uint64 StoredSettingsFlags();

// The value that switching the WOW64 file-system redirection off returned,
// for switching it back on before the end.
void* Wow64RedirectionOldValue();

// Makes the archive available (joining volume files beside the program,
// asking for missing ones through the message boxes) and checks it. False
// when a missing volume ended the installation: the user confirmed the
// Cancel, or automatic mode could not ask. The archive is the one the run's
// payload header describes.
bool LoadInstallerArchive(const RunContext& run, LoadedArchive& archive);
