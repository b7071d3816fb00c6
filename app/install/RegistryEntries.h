// Registry entries of the settings. For now this module holds the one
// operation uninstall registration calls while the product's uninstall key is
// open: writing the settings' registry values, those without a key path into
// that key. It is a placeholder that writes nothing until the entries
// themselves are built.
#pragma once

class RegistryKey;

void WriteRegistryEntries(RegistryKey& uninstallKey);
