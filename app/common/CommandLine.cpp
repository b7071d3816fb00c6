// Splitting the command line into atoms and turning the atoms into options
// (see CommandLine.h).
#include "app/common/CommandLine.h"

namespace {

bool IsAtomSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Removes a double quote from both ends when the value has one at each end.
void StripEnclosingQuotes(String& value) { value.StripEnclosing('"'); }

// The value of /r:"..." and /b1:"..." to /b3:"...": the text after the
// prefix without its closing quote, with back quotes standing for double
// quotes.
void TakeQuotedCommand(const String& rest, int32 prefixLength, String& value) {
    rest.Mid(value, prefixLength, String::ToEnd);
    value.RemoveTrailingChar('"');
    value.ReplaceChar('`', '"');
}

}  // namespace

String NextCommandLineAtom(String& commandLine) {
    const char* text = commandLine.CStr();
    int32 length = commandLine.Length();
    int32 i = 0;
    while (i < length && IsAtomSpace(text[i])) ++i;

    String atom;
    while (i < length) {
        char c = text[i];
        if (c == '"') {
            // A quoted part: up to the next lone double quote, where two
            // quotes in a row stand for one. The atom keeps the quotes around
            // the part; an unterminated part takes the rest of the text and
            // gets no closing quote.
            atom.Append('"');
            ++i;
            bool closed = false;
            while (i < length) {
                if (text[i] == '"') {
                    if (i + 1 < length && text[i + 1] == '"') {
                        atom.Append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                atom.Append(text[i]);
                ++i;
            }
            if (closed) atom.Append('"');
        } else {
            ++i;
            if (IsAtomSpace(c)) break;
            atom.Append(c);
        }
    }
    commandLine.Erase(0, i);
    return atom;
}

bool ParseCommandLine(const String& commandLine, CommandLineOptions& options, String& usageMessage) {
    String text(commandLine);
    for (int count = 0; count < MaxCommandLineAtoms && !text.IsEmpty(); ++count) {
        String atom = NextCommandLineAtom(text);
        if (atom.IsEmpty()) break;
        if (!atom.StartsWithChar('/') && !atom.StartsWithChar('-')) {
            usageMessage = "Unexpected command line parameter:\n" + atom;
            return false;
        }
        String rest(atom);
        rest.Erase(0, 1);

        if (rest.CompareNoCase("A") == 0) {
            options.automatic = true;
        } else if (rest.CompareNoCase("?") == 0 || rest.CompareNoCase("H") == 0 || rest.CompareNoCase("HELP") == 0) {
            options.usageRequested = true;
        } else if (rest.StartsWith("LOG:", String::ToEnd, true)) {
            rest.Mid(options.logPath, 4, String::ToEnd);
            StripEnclosingQuotes(options.logPath);
        } else if (rest.StartsWith("D:", String::ToEnd, true)) {
            rest.Mid(options.installDirectory, 2, String::ToEnd);
            StripEnclosingQuotes(options.installDirectory);
        } else if (rest.StartsWith("N:", String::ToEnd, true)) {
            rest.Mid(options.productName, 2, String::ToEnd);
            StripEnclosingQuotes(options.productName);
        } else if (rest.StartsWith("U", String::ToEnd, true)) {
            options.uninstall = true;
            if (rest.StartsWith("U:", String::ToEnd, true)) {
                rest.Mid(options.uninstallName, 2, String::ToEnd);
                StripEnclosingQuotes(options.uninstallName);
            }
        } else if (rest.StartsWith("R:\"", String::ToEnd, true)) {
            TakeQuotedCommand(rest, 3, options.runAfterInstall);
        } else if (rest.StartsWith("B1:\"", String::ToEnd, true) || rest.StartsWith("B2:\"", String::ToEnd, true) ||
                   rest.StartsWith("B3:\"", String::ToEnd, true)) {
            String* target = rest.CharAt(1) == '1'   ? &options.preBatchAddition
                             : rest.CharAt(1) == '2' ? &options.postBatchAddition
                                                     : &options.exitBatchAddition;
            TakeQuotedCommand(rest, 4, *target);
            target->ReplaceAll("~~", "\r\n");
        } else if (!rest.IsEmpty()) {
            usageMessage = "Illegal command line atom:\n" + rest;
            return false;
        }
        // A bare "/" or "-" is ignored.
    }
    return true;
}

String FormatUsageText(const char* message, const char* programName) {
    const bool withMessage = message && *message;
    return String::Format(
        "%s%sUsage:\r\n%s [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"] [/d:\"dir\"] "
        "[/n:\"name\"] [/u:\"name\"] [/r:\"program\"] [/log:\"path\"] [/?]\r\n\r\n"
        "/a                  \tAutomatic mode.\r\n"
        "/d:\"dir\"        \tOverride installation directory.\r\n"
        "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
        "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
        "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
        "/n:\"name\"\tOverride product name.\r\n"
        "/u:\"name\"\tUninstall product by name.\r\n"
        "/r:\"program\"\tRun the specified program after a successful installation.\r\n"
        "/log:\"path\"\tWrite the run's log to this file as well.\r\n"
        "/?, /h, /help\tShow this text.",
        withMessage ? message : "", withMessage ? "\r\n\r\n" : "", programName ? programName : "");
}
