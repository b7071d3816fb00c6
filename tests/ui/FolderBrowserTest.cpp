// The folder browser's relative mode: which chosen folders lie below the
// root, and what is left of them.
#include <gtest/gtest.h>

#include "ui/FolderBrowser.h"

namespace {

// Runs PathBelow over a table of root and path pairs, checking both the returned flag and the
// string handed back. A null third field in a row means that false is expected.
TEST(FolderBrowserTest, OnlyFoldersBelowTheRootAreGivenBackRelative) {
    const char* root = "C:\\ProgramData\\Start Menu\\Programs";
    struct Case {
        const char* root;
        const char* path;
        const char* relative;  // null: refused
    } cases[] = {
        {root, "C:\\ProgramData\\Start Menu\\Programs\\Vendor", "Vendor"},
        {root, "C:\\ProgramData\\Start Menu\\Programs\\Vendor\\Product", "Vendor\\Product"},
        {root, "c:\\programdata\\start menu\\PROGRAMS\\Vendor", "Vendor"},
        {"C:\\ProgramData\\Start Menu\\Programs\\", "C:\\ProgramData\\Start Menu\\Programs\\Vendor", "Vendor"},
        {root, "C:\\ProgramData\\Start Menu\\Programs", nullptr},
        {root, "C:\\ProgramData\\Start Menu\\Programs\\", nullptr},
        {root, "C:\\ProgramData\\Start Menu\\Programs2\\Vendor", nullptr},
        {root, "C:\\ProgramData\\Start Menu", nullptr},
        {root, "D:\\Other", nullptr},
        {"", "C:\\Vendor", nullptr},
    };
    for (const Case& c : cases) {
        // The preset value shows that a refusal leaves the caller's string alone and does not
        // clear it.
        String relative("unchanged");
        bool below = PathBelow(String(c.root), String(c.path), relative);
        EXPECT_EQ(c.relative != nullptr, below) << c.root << " | " << c.path;
        EXPECT_STREQ(c.relative ? c.relative : "unchanged", relative.CStr()) << c.root << " | " << c.path;
    }
}

}  // namespace
