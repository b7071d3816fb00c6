// The wizard's pages: the language choice, the greeting, the password, the
// licence and read-me texts, the installation directory and the Start-menu
// folder. Each returns whether the user went on (Next, OK, accept); the
// front end (Wizard.h) decides when a page is shown and what follows it.
#pragma once

#include "core/Array.h"
#include "core/String.h"

struct RunContext;

// Lets the user pick the language; the choice becomes the settings' current
// language at once, and the page's own texts follow it.
bool ShowLanguagePage();
// The entry the language page starts at: the first name that begins with
// the user's language (its system name without the region in brackets),
// else the first that begins with "English", else 0. Letter case is
// ignored.
int32 InitialLanguage(const Array<String>& names, const String& userLanguage);

bool ShowGreetingPage(const String& text);
// The typed password must match storedPassword (the settings' text).
bool ShowPasswordPage(const String& storedPassword);
// The licence and read-me pages pick their wide layout from the settings.
bool ShowLicensePage(const RunContext& run, const String& text);
bool ShowReadmePage(const RunContext& run, const String& text);
// Edits the installation directory.
bool ShowDirectoryPage(const RunContext& run, String& directory);
// Edits the Start-menu folder, a folder below the Programs folder.
bool ShowStartMenuPage(const RunContext& run, String& folder);
