// Deletions below one folder that a link swapped in meanwhile cannot
// redirect. The uninstaller deletes, elevated, inside an installation folder
// that other users may be allowed to change: a folder replaced by a junction
// between the check of a path and its deletion would lead the deletion
// somewhere else. So the base folder is held open without delete sharing
// while the object lives, each deletion holds the folders from the base down
// to its target open the same way (none of them can be renamed or replaced
// meanwhile), opens the target itself rather than what a link points at,
// refuses it unless the system names it by the path expected below the
// base's own final path (so a SUBST drive or a short name is no refusal),
// and then deletes and lists through the handles.
//
// Where the system lacks the calls for this (before Windows Vista), the
// path-based forms are used, with the link checks made right before each
// deletion.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "system/ScopedHandle.h"

enum class DeletionOutcome {
    Done,     // deleted
    Failed,   // something stays; the last error tells why
    Refused,  // a link, or an object the system names by another path: left alone
};

class LinkSafeDeletion {
public:
    // base: a full, canonical folder path.
    explicit LinkSafeDeletion(const String& base);
    LinkSafeDeletion(const LinkSafeDeletion&) = delete;
    LinkSafeDeletion& operator=(const LinkSafeDeletion&) = delete;

    // Deletes one file, or one empty folder, strictly below the base (path
    // full and canonical). A link, a path through one and a path outside
    // the base are refused.
    DeletionOutcome Remove(const String& path);
    // Deletes everything below the base except the `keepCount` files of
    // `keep` (full, canonical paths) and the folders that hold them; the
    // base itself stays. A link met inside is removed as a link, never
    // followed; a base that is a link itself is refused. Goes on after a
    // failure; false when anything else stays, with the reason of the last
    // failure in the last error.
    bool RemoveContents(const String* keep, int32 keepCount);

private:
    struct Entry;
    DeletionOutcome Open(const String& path, uint32 access, Entry& entry) const;
    DeletionOutcome RemoveBelow(const String& path, int32 from) const;
    // What a folder holds (open as `handle`, or by path where there is
    // none), and one entry of it; `kept` tells that a kept file lies below.
    bool Clear(const String& folder, HANDLE handle, bool& kept);
    bool ClearEntry(const String& folder, const String& name, DWORD listed, bool& kept);

    const String* keep_ = nullptr;
    int32 keepCount_ = 0;
    String base_;
    // The system's name of the base (empty in the path-based form) and the
    // handle that holds it.
    String baseFinal_;
    FileHandle baseHandle_;
    bool baseIsLink_ = false;
};
