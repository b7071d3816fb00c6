// Texts of the uninstall folder's files (see UninstallFileText.h).
#include "app/common/UninstallFileText.h"

#include "core/TextEncoding.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/RegistryKey.h"
#include "system/WideText.h"

// Reads and rewrites texts in either of two encodings, the choice being kept in this registry
// value; what RecordsUtf8FileTexts finds there is the `utf8` that reading needs.
const char kFileTextEncodingValue[] = "FileTextEncoding";

namespace {
const char kUtf8[] = "UTF-8";
}  // namespace

bool RecordsUtf8FileTexts(RegistryKey& key) {
    // A missing value reads as empty and so means ANSI.
    return key.ReadString(kFileTextEncodingValue, "", 0).CompareNoCase(kUtf8) == 0;
}

bool RecordUtf8FileTexts(RegistryKey& key) { return key.WriteString(kFileTextEncodingValue, kUtf8, 0); }

FileErrorCode ReadUninstallFileText(const String& path, bool utf8, String& text) {
    FileErrorCode code = ReadFileToString(path, text);
    if (code == FileErrorCode::Success && !utf8) AnsiTextToUtf8(text);
    return code;
}

bool ConvertToUtf8FileText(const String& path, SECURITY_ATTRIBUTES* security) {
    String text;
    if (!FileExists(path)) return true;
    if (ReadFileToString(path, text) != FileErrorCode::Success) return false;
    // ASCII bytes are the same in both encodings, so the file stays as it is, with its present
    // rights; `security` applies only to a rewrite.
    if (IsAsciiText(text)) return true;
    AnsiTextToUtf8(text);
    return WriteFileReplacing(path, text, security);
}
