// The wizard's pages: the language choice, the greeting, the password, the
// licence and read-me texts, the installation directory and the Start-menu
// folder. Each returns whether the user went on (Next, OK, accept); the
// front end (Wizard.h) decides when a page is shown and what follows it.
#pragma once

#include "core/String.h"

// False while the pages are not shown to the user. The directory page is
// then taken as accepted once; a directory the wizard refuses cannot be
// corrected, so the wizard ends the installation instead of asking again.
bool WizardPagesShown();

bool ShowLanguagePage();
bool ShowGreetingPage(const String& text);
// The typed password must match storedPassword (the settings' text).
bool ShowPasswordPage(const String& storedPassword);
// The licence and read-me pages pick their wide layout from the settings.
bool ShowLicensePage(const String& text);
bool ShowReadmePage(const String& text);
// Edits the installation directory.
bool ShowDirectoryPage(String& directory);
// Edits the Start-menu folder.
bool ShowStartMenuPage(String& folder);
