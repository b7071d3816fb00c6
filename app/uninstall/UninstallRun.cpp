// The uninstall run (see UninstallRun.h). The steps that undo an
// installation are added here step by step; each one calls the module of the
// install step whose work it undoes.
#include "app/uninstall/UninstallRun.h"

void RunUninstall(const String&) {}
