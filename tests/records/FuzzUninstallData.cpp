// Fuzz target for the parsers of Uninstall.DAT and of the installation
// journal. Uninstall.DAT: any bytes parse without a
// crash, a hang or a read outside the text, and what comes out keeps the
// parser's promises (no blank association field, no auto-close entry
// without class and title, texts only for numbers 1 to 1000). What was
// read is then written again and read back: the auto-close list and the
// saved texts (those without the "<product>"-style tokens that saving
// fills in) come back unchanged. The journal: any bytes parse without a
// crash, and the records taken from them, written again, read back the
// same; the bytes themselves, as the fields of a record, read back as they
// are.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "format/JournalText.h"
#include "format/UninstallDataText.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

bool IsSectionHeader(const String& line) {
    return line.Equals("[Strings]") || line.Equals("[AutoClose]") || line.Equals("[Associations]") ||
           line.Equals("[Firewall]");
}

// The journal's half: what was taken from the text reads back the same
// when written again, and so does the text cut into four fields.
void CheckJournal(const String& text) {
    String encoding;
    Array<JournalRecord> records;
    if (ParseJournalText(text, encoding, records)) {
        String again = JournalHeader(encoding);
        for (const JournalRecord& record : records) {
            Check(record.kind >= 'A' && record.kind <= 'Z');
            again.Append(JournalLine(record.kind, record.fields, JournalRecord::MaxFields));
        }
        String encoding2;
        Array<JournalRecord> records2;
        Check(ParseJournalText(again, encoding2, records2));
        Check(encoding2 == encoding && records2.Count() == records.Count());
        for (int32 i = 0; i < records.Count(); ++i) {
            Check(records2[i].kind == records[i].kind);
            for (int32 f = 0; f < JournalRecord::MaxFields; ++f) Check(records2[i].fields[f] == records[i].fields[f]);
        }
    } else {
        Check(records.IsEmpty());
    }
    String fields[JournalRecord::MaxFields];
    const int32 quarter = text.Length() / 4;
    for (int32 f = 0; f < JournalRecord::MaxFields; ++f) {
        const int32 start = f * quarter;
        fields[f] = String(text.CStr() + start, f == 3 ? text.Length() - start : quarter);
    }
    String written = JournalHeader("utf-8") + JournalLine('V', fields, JournalRecord::MaxFields);
    String encoding3;
    Array<JournalRecord> records3;
    Check(ParseJournalText(written, encoding3, records3) && records3.Count() == 1 && records3[0].kind == 'V');
    for (int32 f = 0; f < JournalRecord::MaxFields; ++f) Check(records3[0].fields[f] == fields[f]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    String text(reinterpret_cast<const char*>(data), static_cast<int32>(size));
    CheckJournal(text);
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
