// The settings' registry entries (see RegistryEntries.h): a placeholder that
// writes nothing until the entries are built.
#include "app/RegistryEntries.h"

void WriteRegistryEntries(RegistryKey&) {}
