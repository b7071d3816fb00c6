// The uninstall record list and the file Uninstall.DAT (see
// UninstallDataFile.h).
#include "app/common/UninstallDataFile.h"

#include "app/common/UninstallFileText.h"
#include "app/common/RunContext.h"
#include "format/UninstallDataText.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Security.h"

// Collects removal records as one text of marked lines, saves that text together with the
// uninstaller's settings, and reads a saved file back. New records and lines taken over from an
// earlier list both go through RecordForUninstall, so the same length and duplicate rules hold for
// both. Load fills the caller's lists and the global settings and leaves the object's own records
// alone; a caller that wants them recorded again passes them to SetRecordLines.
SECURITY_ATTRIBUTES* UninstallFileSecurity(const InstallerSettings& settings) {
    // The user's own installation keeps the rights of the user's folders:
    // the unelevated uninstaller rewrites and deletes these files.
    if (settings.Has(SettingsFlag::UserScope)) return nullptr;
    // Static, because callers keep using the returned pointer after this function ends.
    static AdministratorsOnlySecurity security(kUsersReadAccess);
    return security.Attributes();
}

bool UninstallDataFile::RecordForUninstall(const String& path, int kind) {
    if (path.Length() <= 3) return false;
    // File lines are not checked for duplicates: the same file recorded twice gives two lines.
    if (kind == RemoveFileRecord) {
        recordLines_.Append(path);
        recordLines_.Append("\r\n", 2);
        return true;
    }
    if (kind != RemoveDirectoryRecord && kind != RemoveClassKeyRecord) return false;
    // Directories and keys share this set, which holds the path without its mark.
    if (!listedPaths_.Add(path)) return false;
    recordLines_.Append(kind == RemoveDirectoryRecord ? '~' : '!');
    recordLines_.Append(path);
    recordLines_.Append("\r\n", 2);
    return true;
}

// Both go together: a path left in the set would be refused later although no line holds it.
void UninstallDataFile::ClearRecords() {
    recordLines_.Clear();
    listedPaths_.Clear();
}

void UninstallDataFile::SetRecordLines(const String& lines) {
    // `lines` must not be this object's own RecordLines(), which is emptied here before the split
    // reads it.
    ClearRecords();
    Array<String> list;
    String::SplitToList(lines.CStr(), '\n', list);
    for (String& line : list) {
        line.TrimRight("\r");
        if (line.StartsWithChar('~') || line.StartsWithChar('!')) {
            // The mark is cut off and put back by RecordForUninstall: "~C:\App" goes in as
            // "C:\App".
            RecordForUninstall(String(line.CStr() + 1), line.StartsWithChar('~') ? RemoveDirectoryRecord : RemoveClassKeyRecord);
        } else if (!line.IsEmpty()) {
            RecordForUninstall(line, RemoveFileRecord);
        }
    }
}

bool UninstallDataFile::Save(const RunContext& run) const {
    String path = run.UninstallDataPath();
    if (path.IsEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    String text = BuildUninstallDataText(recordLines_, run.settings, run.choices.uninstallerAutoClose,
                                         associationText, firewallText);
    // Never emptied first: a failed write keeps the earlier file whole.
    return WriteFileReplacing(path, text, UninstallFileSecurity(run.settings));
}

FileErrorCode UninstallDataFile::Load(const String& path, Array<String>& fileLines, Array<String>& firewallLines,
                                      Array<FileAssociation>& associations, bool utf8) {
    String text;
    FileErrorCode code = ReadUninstallFileText(path, utf8, text);
    // A failed read leaves the lists and the settings untouched.
    if (code != FileErrorCode::Success) return code;
    InstallerSettings& settings = Settings();
    UninstallDataParse parse = {fileLines, firewallLines, associations, settings.autoClose, settings.strings,
                                settings.currentLanguage};
    ParseUninstallDataText(text, parse);
    return FileErrorCode::Success;
}
