// The settings' registry entries (see RegistryEntries.h): a placeholder that
// writes nothing until the entries are built.
#include "app/install/RegistryEntries.h"

void WriteRegistryEntries(RegistryKey&) {}
