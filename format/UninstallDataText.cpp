// Building and parsing the text of Uninstall.DAT (see UninstallDataText.h).
#include "format/UninstallDataText.h"

const StringRow kUninstallTextRows[22] = {
    StringRow::UninstallErrors,          StringRow::UninstallDoneCaption,
    StringRow::QuestionCaption,          StringRow::WrongDisk,
    StringRow::UninstallDone,            StringRow::SharedFileCaption,
    StringRow::ProgressHeading,          StringRow::CancelButton,
    StringRow::UninstallQuestion,        StringRow::UninstallProgressTitle,
    StringRow::RemoveFontQuestion,       StringRow::RemoveFontCaption,
    StringRow::CannotDeleteFile,         StringRow::RemoveSharedFileQuestion,
    StringRow::ProgressRemovingFonts,    StringRow::ProgressRemovingFiles,
    StringRow::ProgressRemovingRegistry, StringRow::ProgressRemovingAssociations,
    StringRow::UninstallProgressHeading, StringRow::UninstallRestartQuestion,
    StringRow::YesButton,                StringRow::NoButton};

namespace {

const char kStringsHeader[] = "[Strings]";
const char kAutoCloseHeader[] = "[AutoClose]";
const char kAssociationsHeader[] = "[Associations]";
const char kFirewallHeader[] = "[Firewall]";
const char kFieldSeparator[] = "~!~";

// The highest text number a "~<number>" line may name.
const int32 kHighestTextNumber = 1000;

enum Section { RecordSection, StringsSection, AutoCloseSection, AssociationsSection, FirewallSection };

// One line of the text: [start, end) without its break; next is where the
// following line starts. A CR LF or LF CR pair is one break.
struct Line {
    int32 start = 0;
    int32 end = 0;
    int32 next = 0;
};

bool LineAt(const String& text, int32 position, Line& line) {
    int32 n = text.Length();
    if (position >= n) return false;
    const char* data = text.CStr();
    int32 end = position;
    while (end < n && data[end] != '\r' && data[end] != '\n') ++end;
    int32 next = end;
    if (next < n) {
        char first = data[next];
        ++next;
        if (next < n && (data[next] == '\r' || data[next] == '\n') && data[next] != first) ++next;
    }
    line.start = position;
    line.end = end;
    line.next = next;
    return true;
}

String LineText(const String& text, const Line& line) { return String(text.CStr() + line.start, line.end - line.start); }

bool SectionOfHeader(const String& trimmed, Section& section) {
    if (trimmed.Equals(kStringsHeader)) section = StringsSection;
    else if (trimmed.Equals(kAutoCloseHeader)) section = AutoCloseSection;
    else if (trimmed.Equals(kAssociationsHeader)) section = AssociationsSection;
    else if (trimmed.Equals(kFirewallHeader)) section = FirewallSection;
    else return false;
    return true;
}

// The number of a "~<number>" line (1 to 1000); 0 for any other line.
int32 TextNumberOf(const String& trimmed) {
    if (!trimmed.StartsWithChar('~')) return 0;
    int32 number = 0;
    int32 i = 1;
    for (; i < trimmed.Length(); ++i) {
        char c = trimmed.CharAt(i);
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        if (number > kHighestTextNumber) return 0;
    }
    return i > 1 ? number : 0;
}

// Whether a line ends the text of a number: it starts (after blanks) with
// "~" or with one of the section headers.
bool EndsText(const String& text, const Line& line) {
    String start = LineText(text, line);
    start.TrimLeft();
    return start.StartsWithChar('~') || start.StartsWith(kStringsHeader) || start.StartsWith(kAutoCloseHeader) ||
           start.StartsWith(kAssociationsHeader) || start.StartsWith(kFirewallHeader);
}

void AddAssociation(const String& line, Array<FileAssociation>& associations) {
    String extension, rest, documentType, verb;
    if (!line.SplitAt(kFieldSeparator, extension, rest)) extension = line;
    if (!rest.SplitAt(kFieldSeparator, documentType, verb)) documentType = rest;
    if (extension.IsBlank() || documentType.IsBlank() || verb.IsBlank()) return;
    FileAssociation* association = associations.AppendNew();
    association->extension = extension;
    association->documentType = documentType;
    association->verb = verb;
}

// The tab separates the two fields and is never trimmed away, so an entry
// with an empty class or title reads back as written. A line that gives
// neither (the empty lines before the next section, for one) describes no
// window and adds nothing.
void AddAutoCloseEntry(const String& line, Array<AutoCloseEntry>& autoClose) {
    String windowClass(line), windowTitle;
    int32 tab = line.FindChar('\t');
    if (tab >= 0) {
        windowClass = String(line.CStr(), tab);
        int32 titleEnd = line.FindChar('\t', tab + 1);
        if (titleEnd < 0) titleEnd = line.Length();
        windowTitle = String(line.CStr() + tab + 1, titleEnd - tab - 1);
    }
    if (windowClass.IsEmpty() && windowTitle.IsEmpty()) return;
    AutoCloseEntry* entry = autoClose.AppendNew();
    entry->windowClass = windowClass;
    entry->windowTitle = windowTitle;
    entry->flags = AutoCloseEntry::KeepForUninstaller;
}

}  // namespace

String BuildUninstallDataText(const String& recordLines, const InstallerSettings& settings,
                              const String& associationText, const String& firewallText) {
    return BuildUninstallDataText(recordLines, settings, settings.autoClose, associationText, firewallText);
}

String BuildUninstallDataText(const String& recordLines, const InstallerSettings& settings,
                              const Array<AutoCloseEntry>& autoClose, const String& associationText,
                              const String& firewallText) {
    String text(recordLines);
    text.AppendFormat("\r\n\r\n%s\r\n", kStringsHeader);
    for (StringRow row : kUninstallTextRows) {
        text.AppendFormat("~%d\r\n", static_cast<int>(RowNumber(row)));
        text.Append(LookUpString(settings, row));
        text.Append("\r\n");
    }
    if (!autoClose.IsEmpty()) {
        text.AppendFormat("\r\n\r\n%s\r\n", kAutoCloseHeader);
        for (const AutoCloseEntry& entry : autoClose) {
            // The file has no quoting: a line that reads as a section
            // header (a class "[Strings]" with no title) would hand the
            // lines after it to that section, where "~30" is a text number.
            // Such an entry names no real window and is left out.
            String line = entry.windowClass + "\t" + entry.windowTitle;
            String trimmed(line);
            trimmed.Trim();
            Section unused;
            if (SectionOfHeader(trimmed, unused)) continue;
            text.Append(line);
            text.Append("\r\n");
        }
    }
    if (!associationText.IsEmpty()) {
        text.AppendFormat("\r\n\r\n%s\r\n", kAssociationsHeader);
        text.Append(associationText);
    }
    if (!firewallText.IsEmpty()) {
        text.AppendFormat("\r\n\r\n%s\r\n", kFirewallHeader);
        text.Append(firewallText);
    }
    return text;
}

void ParseUninstallDataText(const String& text, UninstallDataParse& out) {
    Section section = RecordSection;
    Line line;
    int32 position = 0;
    while (LineAt(text, position, line)) {
        position = line.next;
        String raw = LineText(text, line);
        String trimmed(raw);
        trimmed.Trim();
        if (SectionOfHeader(trimmed, section)) continue;
        switch (section) {
            case RecordSection:
                out.fileLines.Append(trimmed);
                break;
            case FirewallSection:
                out.firewallLines.Append(trimmed);
                break;
            case AutoCloseSection:
                AddAutoCloseEntry(raw, out.autoClose);
                break;
            case AssociationsSection:
                AddAssociation(trimmed, out.associations);
                break;
            case StringsSection: {
                int32 number = TextNumberOf(trimmed);
                if (number == 0) break;
                // The text runs up to the next "~" or header line, breaks
                // included, without the blanks and breaks at its end.
                int32 textStart = position;
                int32 textEnd = text.Length();
                Line next;
                for (int32 p = textStart; LineAt(text, p, next); p = next.next) {
                    if (EndsText(text, next)) {
                        textEnd = next.start;
                        break;
                    }
                }
                String value(text.CStr() + textStart, textEnd - textStart);
                value.TrimRight();
                out.strings.Set(StringRow(number), out.language, value);
                position = textEnd;
                break;
            }
        }
    }
}
