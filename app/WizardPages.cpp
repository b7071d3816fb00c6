// The wizard's pages, for now without their dialogs: no page is shown yet.
// Each one answers as if the user had accepted it unchanged, so that a run
// without /a takes the same course as one with /a and a page-less run can
// be tested. The dialogs themselves replace these bodies.
#include "app/WizardPages.h"

bool WizardPagesShown() { return false; }

// The language stays the one the settings chose (the "English" entry, else
// the first).
bool ShowLanguagePage() { return true; }

bool ShowGreetingPage(const String&) { return true; }

// Not shown: the password is not asked for yet.
bool ShowPasswordPage() { return true; }

bool ShowLicensePage(const String&) { return true; }

bool ShowReadmePage(const String&) { return true; }

bool ShowDirectoryPage() { return true; }

bool ShowStartMenuPage() { return true; }
