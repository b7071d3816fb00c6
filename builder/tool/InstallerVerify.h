// Checking an installer without installing it: the executable's headers,
// the payload header, the settings, every checksum and the digest, every
// block of the archive decoded, every file record, and the volume files
// beside it. The reading is the installer's own (format/), so a damaged
// installer fails here with the numbered corrupt-installer message the
// installer would show for it, in the installer's own wording.
#pragma once

#include <stdio.h>

#include <string>

namespace lanthorn {

// Prints what was checked and "OK", or the failure, as lines or as one JSON
// document. Returns the exit code: 0 when the installer is sound, 1 when
// it is not or cannot be read.
//
// Meant to end the program: a failure may leave the fatal-error routine in
// the state of an error being reported.
int VerifyInstaller(const std::string& path, bool json, FILE* out);

}  // namespace lanthorn
