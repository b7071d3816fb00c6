// The uninstall run: what the program does when started with /u:"name". It
// needs no payload; it reads what the installation of that product recorded
// (its uninstall key and Uninstall.DAT) and undoes it. When the product was
// removed, the notification request and the self-removal follow.
#pragma once

#include "core/String.h"

// Uninstalls the product installed under `productName`.
void RunUninstall(const String& productName);
