// What the installation puts outside its folders besides shortcuts: the
// read-me and licence texts as files, the product's own registry key below
// Software, and the registry values of the settings. The product's key is
// removed with the product (its name is kept as "ProductRegistry" in the
// uninstall key); values without a key path live in the uninstall key and
// go with it.
#pragma once

struct RunContext;
class RegistryKey;

// With WriteReadmeFiles and WriteLicenseFiles: each non-empty read-me and
// licence page as a text file in the installation folder ("readme.txt" /
// "eula.txt" when there is one page, else numbered by page), each recorded
// for removal. A file that cannot be written is left out silently.
void WriteTextFiles(RunContext& run);

// Creates the empty key Software\<productRegistry> under HKCU and HKLM (when
// the settings name one), so that the product finds its key and the
// uninstaller removes it. A failure becomes a line of errorText.
void CreateProductKeys(RunContext& run);

// The settings' registry values, their data with folder variables expanded:
// a value name alone goes into the uninstall key, "\HKLM\Key\Name" into that
// key (created when missing). Type 2 is written expandable, type 4 as a
// number, others as text; empty data deletes the value. A failure becomes
// a line of errorText.
void WriteRegistryEntries(RunContext& run, RegistryKey& uninstallKey);
