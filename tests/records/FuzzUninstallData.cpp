// Fuzz target for the parser of Uninstall.DAT: any bytes parse without a
// crash, a hang or a read outside the text, and what comes out keeps the
// parser's promises (no blank association field, no auto-close entry
// without class and title, texts only for numbers 1 to 1000). What was
// read is then written again and read back: the auto-close list and the
// saved texts (those without the "<product>"-style tokens that saving
// fills in) come back unchanged.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "format/UninstallDataText.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

bool IsSectionHeader(const String& line) {
    return line.Equals("[Strings]") || line.Equals("[AutoClose]") || line.Equals("[Associations]") ||
           line.Equals("[Firewall]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    String text(reinterpret_cast<const char*>(data), static_cast<int32>(size));
    InstallerSettings settings;
    Array<String> fileLines, firewallLines;
    Array<FileAssociation> associations;
    UninstallDataParse parse = {fileLines, firewallLines, associations, settings.autoClose, settings.strings, 0};
    ParseUninstallDataText(text, parse);

    for (const FileAssociation& a : associations) {
        Check(!a.extension.IsBlank() && !a.documentType.IsBlank() && !a.verb.IsBlank());
    }
    for (const AutoCloseEntry& e : settings.autoClose) {
        Check(e.flags == AutoCloseEntry::KeepForUninstaller);
        Check(!e.windowClass.IsEmpty() || !e.windowTitle.IsEmpty());
        Check(e.windowClass.FindChar('\t') < 0 && e.windowTitle.FindChar('\t') < 0);
    }
    Check(settings.strings.RowCount() <= 1001);
    for (const String& line : fileLines) Check(line.FindFirstOf("\r\n") < 0);

    // The saved form of what was read reads back to the same auto-close
    // list and the same texts of the saved numbers.
    String saved = BuildUninstallDataText(String(), settings, String(), String());
    InstallerSettings reread;
    Array<String> fileLines2, firewallLines2;
    Array<FileAssociation> associations2;
    UninstallDataParse parse2 = {fileLines2, firewallLines2, associations2, reread.autoClose, reread.strings, 0};
    ParseUninstallDataText(saved, parse2);
    // An entry whose line would trim to a section header (a class named
    // "[AutoClose]" with no title) cannot be told from that header in a
    // file without quoting, so saving leaves it out. Every other entry
    // comes back in its place.
    int32 kept = 0;
    for (const AutoCloseEntry& e : settings.autoClose) {
        String line = e.windowClass + "\t" + e.windowTitle;
        line.Trim();
        if (IsSectionHeader(line)) continue;
        Check(kept < reread.autoClose.Count());
        Check(reread.autoClose[kept].windowClass == e.windowClass);
        Check(reread.autoClose[kept].windowTitle == e.windowTitle);
        ++kept;
    }
    Check(reread.autoClose.Count() == kept);
    for (StringRow row : kUninstallTextRows) {
        const String* before = settings.strings.Find(row, 0);
        const String* after = reread.strings.Find(row, 0);
        Check(after != nullptr);
        if (!before) {
            Check(after->IsEmpty());
        } else if (before->FindChar('<') < 0) {
            // Texts are read as C texts: a zero byte ends one (and what is
            // before it loses its trailing blanks on the way back).
            String expected(before->CStr());
            expected.TrimRight();
            Check(expected == *after);
        }
    }
    return 0;
}
