// The installation's run state (see InstallRunState.h).
#include "app/common/InstallRunState.h"

#include "system/FileSystem.h"
#include "system/PathName.h"

String PathSet::Fold(const String& path) {
    String key(path);
    key.ToLower();
    return key;
}

bool PathSet::Add(const String& path) {
    // The table keeps its bucket count; it is widened as the set grows so
    // that a lookup stays a short chain for archives of many files.
    if (table_.Count() >= table_.BucketCount() * 2) table_.Rehash(table_.BucketCount() * 4);
    return table_.Set(Fold(path), true);
}

bool PathSet::Contains(const String& path) const { return table_.Contains(Fold(path)); }

bool CreateFoldersForRun(InstallRunState& run, const String& path) {
    String folder(path);
    while (folder.Length() > 3 && folder.EndsWithChar('\\')) folder.RemoveTrailingChar('\\');
    // The folders that are missing now, deepest first.
    Array<String> missing;
    for (String level = folder; level.Length() > 3 && !DirectoryExists(level);) {
        missing.Append(level);
        String parent = ParentDirectoryOf(level);
        while (parent.Length() > 3 && parent.EndsWithChar('\\')) parent.RemoveTrailingChar('\\');
        if (parent.Equals(level)) break;
        level = parent;
    }
    if (missing.IsEmpty() && folder.Length() > 3) return true;  // it exists
    if (!CreateDirectories(folder)) return false;
    for (int32 i = missing.Count() - 1; i >= 0; --i) {
        const String& level = missing[i];
        if (DirectoryExists(level) && run.createdFolders.Add(level)) run.createdFolderOrder.Append(level);
    }
    return true;
}

void RemoveEmptyFoldersOfRun(const InstallRunState& run) {
    const Array<String>& folders = run.createdFolderOrder;
    // RemoveFolder takes only an empty folder.
    for (int32 i = folders.Count() - 1; i >= 0; --i) RemoveFolder(folders[i]);
}
