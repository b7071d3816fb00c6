// One run at a time for each product: an installer and the uninstaller of
// the same product (or two of either) must not work over each other. The
// lock is a named mutex in the global namespace, so that it holds across
// the sessions of one machine; its name is derived from the product's
// uninstall key name, which installer and uninstaller share. It is made
// with rights for the Administrators group and SYSTEM only, so that no
// standard user's program can open it; the process holds it until it
// ends.
#pragma once

#include "core/String.h"

// 16 hexadecimal digits of the 64-bit FNV-1a hash of the key name in upper
// case (key names ignore letter case; mutex and file names may not): the
// run lock and the installation journal are named by it.
String KeyNameHash(const String& keyName);
// "Global\Lanthorn Setup " and the key name's hash.
String RunLockName(const String& keyName);

// Takes the lock of the product whose uninstall key is keyName. False when
// another run holds it, or when a mutex of that name exists that this
// process may not use; `message` then says so ("Another installation or
// removal of <product> is running."). True when this process now holds
// it (a lock whose holder ended without letting go counts as taken) and
// when the system cannot make the mutex at all (before Windows 2000, which
// has no global namespace: the run is never stopped by that).
bool TakeRunLock(const String& keyName, const String& product, String& message);
