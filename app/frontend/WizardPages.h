// The wizard's pages: the language choice, the greeting, the password, the
// licence and read-me texts, the installation directory and the Start-menu
// folder. Each tells how the user left it (Next, OK, accept; Back; Cancel);
// the front end (Wizard.h) decides when a page is shown, whether it offers
// Back, and what follows it.
#pragma once

#include "core/Array.h"
#include "core/String.h"

struct RunContext;

// How the user left a page. Cancel (or Esc) ends a page only once the user
// confirmed it, where the settings ask for the question (confirm_cancel).
enum class PageExit { Next, Back, Cancel };

// Lets the user pick the language; the choice becomes the settings' current
// language at once, and the page's own texts follow it. The first time it
// starts at the user's language (InitialLanguage), later at the current
// one. It is always the first page: it has no Back.
PageExit ShowLanguagePage(bool again);
// The entry the language page starts at: the first name that begins with
// the user's language (its system name without the region in brackets),
// else the first that begins with "English", else 0. Letter case is
// ignored.
int32 InitialLanguage(const Array<String>& names, const String& userLanguage);

// `back`: the page offers Back (it is not the first page of the run, and
// the settings have back_button).
PageExit ShowGreetingPage(const String& text, bool back);
// The typed password must match storedPassword (the settings' text).
// `typed` is what the page shows when it opens and what the user left in
// it.
PageExit ShowPasswordPage(const String& storedPassword, String& typed, bool back);
// The licence and read-me pages pick their wide layout from the settings.
PageExit ShowLicensePage(const RunContext& run, const String& text, bool back);
PageExit ShowReadmePage(const RunContext& run, const String& text, bool back);
// Edits the installation directory, with the space lines for the folder
// as typed. With browse_appends_folder, a folder chosen with Browse gets
// `productFolder` appended unless it already ends with it.
PageExit ShowDirectoryPage(const RunContext& run, String& directory, const String& productFolder,
                           const ValueArray<int32>& fileSizes, bool back);
// Edits the Start-menu folder, a folder below the Programs folder. With
// allow_no_start_menu the page offers the box that refuses the shortcuts;
// `noShortcuts` is its state.
PageExit ShowStartMenuPage(const RunContext& run, String& folder, bool& noShortcuts, bool back);
