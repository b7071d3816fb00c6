// Fonts: the face test and its cache, the first installed face of a list,
// font registration values, and adding and removing a font file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/Fonts.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

// Checks face lookup, font registration values and the loading of font files against the fonts and
// registry of the running system. AnyInstalledFace runs the GDI enumeration with TakeFirstFace as
// its callback and hands back a real face name, and Flipped turns the letter case of that name so
// the lookup can be asked about one face in two spellings. The font file case works on scratch
// copies and broadcasts the font change between a successful add and the remove.
int CALLBACK TakeFirstFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM out) {
    std::string* name = reinterpret_cast<std::string*>(out);
    // GDI puts '@' before the names of vertical-writing variants, so those are passed over. The
    // empty check keeps the first name although the enumeration runs on to its end.
    if (name->empty() && font->lfFaceName[0] != '@') *name = font->lfFaceName;
    return 1;
}

// Some face this system has.
std::string AnyInstalledFace() {
    // The callback fills this local through the LPARAM pointer, which stays valid because the
    // enumeration makes its calls before it returns. The name stays empty when no usable face is
    // reported.
    std::string name;
    LOGFONTA font = {};
    // With the face name left empty, DEFAULT_CHARSET makes GDI list the faces of every character
    // set.
    font.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExA(screen, &font, TakeFirstFace, reinterpret_cast<LPARAM>(&name), 0);
    ReleaseDC(nullptr, screen);
    return name;
}

// Upper and lower case ASCII letters lie 32 apart, so "Arial" becomes "aRIAL". Blanks, digits and
// non-ASCII bytes stay as they are.
std::string Flipped(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

TEST(Fonts, InstalledFacesInAnyLetterCase) {
    std::string face = AnyInstalledFace();
    ASSERT_FALSE(face.empty()) << "the system has no fonts at all";
    EXPECT_TRUE(IsFontInstalled(face.c_str())) << face;
    EXPECT_TRUE(IsFontInstalled(Flipped(face).c_str())) << "cached or not, letter case does not matter";
    EXPECT_FALSE(IsFontInstalled("Lanthorn No Such Face"));
    EXPECT_FALSE(IsFontInstalled(""));
    EXPECT_FALSE(IsFontInstalled(nullptr));

    // The blanks on both sides of the installed face must not reach the result, which is compared
    // with the bare name.
    std::string list = "Lanthorn Missing One,  " + face + " , Another Missing";
    EXPECT_EQ(face, FirstInstalledFont(list.c_str()).CStr());
    struct Case {
        const char* list;
    } none[] = {{""}, {nullptr}, {"Lanthorn Missing One, Lanthorn Missing Two"}, {" , ,"}};
    for (const Case& c : none) {
        EXPECT_STREQ("Arial", FirstInstalledFont(c.list).CStr()) << (c.list ? c.list : "null");
    }
}

TEST(Fonts, RegistrationValues) {
    String keyPath = FontsKeyPath();
    EXPECT_STREQ("Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", keyPath.CStr());
    SavedValue saved(HKEY_LOCAL_MACHINE, keyPath.CStr(), "Lanthorn Test (TrueType)");
    ASSERT_TRUE(RegisterFontValue("Lanthorn Test (TrueType)", "lanthorn-test.ttf"));
    String out;
    ASSERT_TRUE(ReadKeyValue(HKEY_LOCAL_MACHINE, keyPath.CStr(), "Lanthorn Test (TrueType)", out, RegistryKey::OpenOnly));
    EXPECT_STREQ("lanthorn-test.ttf", out.CStr());
    EXPECT_TRUE(UnregisterFontValue("Lanthorn Test (TrueType)"));
    // The read still succeeds after the removal: the key exists, and an absent value gives an
    // empty text.
    ASSERT_TRUE(ReadKeyValue(HKEY_LOCAL_MACHINE, keyPath.CStr(), "Lanthorn Test (TrueType)", out, RegistryKey::OpenOnly));
    EXPECT_STREQ("", out.CStr());
    EXPECT_TRUE(UnregisterFontValue("Lanthorn Test (TrueType)")) << "a value that is not there counts as removed";
}

TEST(Fonts, AddAndRemoveAFontFile) {
    EXPECT_FALSE(AddFont("C:\\lanthorn\\no-such-font.ttf"));
    EXPECT_FALSE(AddFont(nullptr));

    // A TrueType file whose faces this system has not loaded yet, used from
    // a copy of our own. The fonts folder comes first; Wine keeps its own
    // fonts elsewhere and adds nothing from a file whose faces it already
    // has, so under Wine the host's font folders are tried as well.
    std::vector<std::string> patterns = {std::string(FontDir().CStr()) + "\\*.ttf"};
    if (RunningUnderWine()) {
        WIN32_FIND_DATAA folder;
        HANDLE folders = FindFirstFileA("Z:\\usr\\share\\fonts\\truetype\\*", &folder);
        if (folders != INVALID_HANDLE_VALUE) {
            do {
                // The dot check drops "." and "..", which would otherwise add the parent folder as
                // a place to search.
                if (folder.cFileName[0] != '.' && (folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    patterns.push_back(std::string("Z:\\usr\\share\\fonts\\truetype\\") + folder.cFileName +
                                       "\\*.ttf");
                }
            } while (FindNextFileA(folders, &folder));
            FindClose(folders);
        }
    }
    ScratchFolder scratch;
    std::string copy;
    int tried = 0;
    for (const std::string& pattern : patterns) {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) continue;
        std::string folder = pattern.substr(0, pattern.rfind('\\') + 1);
        do {
            // The number goes up even when the copy fails, so 40 limits the attempts over all
            // folders together, and no two candidates share a name.
            std::string candidate = scratch.Join(std::to_string(tried++) + ".ttf");
            if (!CopyFileA((folder + entry.cFileName).c_str(), candidate.c_str(), FALSE)) continue;
            if (AddFont(candidate.c_str())) copy = candidate;
        } while (copy.empty() && tried < 40 && FindNextFileA(find, &entry));
        FindClose(find);
        // The inner loop may have ended for want of files alone, so only a font that was added or
        // the spent limit ends the outer one.
        if (!copy.empty() || tried >= 40) break;
    }
    if (copy.empty()) GTEST_SKIP() << "no TrueType file whose faces are not loaded already (" << tried << " tried)";
    BroadcastFontChange();
    bool removed = RemoveFont(copy.c_str());
    if (!removed && RunningUnderWine()) GTEST_SKIP() << "Wine removes no font resource (it answers 0)";
    EXPECT_TRUE(removed);
    EXPECT_FALSE(RemoveFont(copy.c_str())) << "it was added once";
}

}  // namespace
