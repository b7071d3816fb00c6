// The clean-up of the pending restart operations (see PendingRenameCleanup.h).
#include "app/install/PendingRenameCleanup.h"

#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PendingRenameData.h"
#include "system/PendingRenameList.h"
#include "system/Windows.h"

namespace {

// The source of a cancelled move: a temporary file left beside its target.
// It goes to the recycle bin only as a plain full path to a file; the
// shell's delete would take a relative name from the current folder, a
// wildcard as many files and a folder with everything in it.
bool RecycleCancelledSource(const String& source) {
    if (!IsPlainFullPath(source)) return false;
    DWORD attributes = GetAttributes(source);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return RemoveFile(source, ToRecycleBin);
}

}  // namespace

void CleanPendingRenames(const PathSet& files, String* log) {
    PendingRenameList list;
    if (!list.Load() || list.Count() == 0) return;
    if (log) log->Append("\r\n");
    bool changed = false;
    int32 pair = 0;
    while (pair < list.Count()) {
        if (list.IsDeletion(pair)) {
            bool exact = false;
            String path = PendingRenamePath(PendingRenameList::TextOf(list.SourceData(pair), &exact));
            if (exact && !path.IsEmpty() && files.Contains(path)) {
                if (log) {
                    log->AppendFormat("File \"%s\" was removed from the list of pending deletions.\r\n",
                                      path.CStr());
                }
                list.Remove(pair);
                changed = true;
                continue;
            }
            if (log) log->AppendFormat("Ignoring delayed deletion: %s\r\n", path.CStr());
        } else {
            bool exact = false;
            String destination = PendingRenamePath(PendingRenameList::TextOf(list.DestinationData(pair), &exact));
            if (exact && !destination.IsEmpty() && files.Contains(destination)) {
                if (log) {
                    log->AppendFormat("File \"%s\" was removed from the list of pending moves.\r\n",
                                      destination.CStr());
                }
                bool sourceExact = false;
                String source = PendingRenamePath(PendingRenameList::TextOf(list.SourceData(pair), &sourceExact));
                if (sourceExact) RecycleCancelledSource(source);
                list.Remove(pair);
                changed = true;
                continue;
            }
            if (log) log->AppendFormat("Ignoring delayed move: %s\r\n", destination.CStr());
        }
        ++pair;
    }
    if (changed) list.Save();
}
