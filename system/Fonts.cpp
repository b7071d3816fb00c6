// Font registration and the installed-face cache (see Fonts.h).
#include "system/Fonts.h"

#include <string.h>

#include "core/Array.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/SystemInfo.h"
#include "system/WideText.h"
#include "system/Windows.h"

namespace {

// Registers font files in the registry, loads and unloads font resources, and answers whether a
// face is installed. Registration, loading and the broadcast are separate steps that do not
// trigger one another, so a caller combines them. Face queries go through one process-wide cache
// keyed by the shortened, lower-case name, and GDI is asked only when the cache has no entry.
const char kNtFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char k95FontsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// The enumeration answers this for every font it is given, so the result
// equals it exactly when at least one font of the face exists.
const int kFontFound = 53172;

int CALLBACK CountFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return kFontFound; }

KeyedTable<String, bool>& FaceCache() {
    static KeyedTable<String, bool> cache;
    return cache;
}

}  // namespace

String FontsKeyPath() { return String(IsNtPlatform() ? kNtFontsKey : k95FontsKey); }

bool RegisterFontValue(const char* valueName, const char* fileName) {
    RegistryKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, FontsKeyPath().CStr(), 0, RegistryKey::ReadWriteAccess)) return false;
    return key.WriteString(valueName, String(fileName), 0);
}

bool UnregisterFontValue(const char* valueName) {
    RegistryKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, FontsKeyPath().CStr(), 0, RegistryKey::DeleteAccess)) return false;
    int result = key.DeleteValue(valueName);
    return result == RegistryKey::Deleted || result == RegistryKey::NothingToDelete;
}

bool AddFont(const char* file) { return file && AddFontResourceW(WideText(file)) > 0; }

bool RemoveFont(const char* file) { return file && RemoveFontResourceW(WideText(file)) != FALSE; }

void BroadcastFontChange() { PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

bool IsFontInstalled(const char* faceName) {
    if (!faceName || !*faceName) return false;
    // At most LF_FACESIZE - 1 characters of the name.
    WideText wide(faceName);
    int32 units = wide.Length() < LF_FACESIZE - 1 ? wide.Length() : LF_FACESIZE - 1;
    String face = CaseKey(Utf8FromWide(wide, units));
    KeyedTable<String, bool>& cache = FaceCache();
    if (auto* known = cache.Find(face)) return known->value;

    LOGFONTW font;
    memset(&font, 0, sizeof(font));
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = 0;
    memcpy(font.lfFaceName, wide.Get(), static_cast<size_t>(units) * sizeof(wchar_t));
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    bool found = EnumFontFamiliesExW(screen, &font, CountFace, 0, 0) == kFontFound;
    ReleaseDC(nullptr, screen);
    cache.Set(face, found);
    return found;
}

String FirstInstalledFont(const char* list) {
    Array<String> faces;
    String::SplitToList(list, ',', faces);
    for (String& face : faces) {
        face.Trim();
        if (IsFontInstalled(face.CStr())) return face;
    }
    // The fallback is returned without checking that it is installed.
    return String("Arial");
}
