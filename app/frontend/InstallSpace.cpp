// The space an installation needs and what its drive has (see
// InstallSpace.h).
#include "app/frontend/InstallSpace.h"

#include <shlwapi.h>

#include "app/common/UninstallFileText.h"
#include "app/common/RunContext.h"
#include "app/frontend/Wizard.h"
#include "format/InstallerSettings.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/SystemLibrary.h"

DriveFacts AskDrive(const String& folder) {
    DriveFacts facts;
    const String root = DriveQuery::RootOf(folder);
    if (root.IsEmpty()) return facts;
    const uint32 kind = GetDriveKind(root);
    facts.present = (kind & DrivePresent) != 0;
    if (!facts.present) return facts;
    facts.removable = (kind & DriveRemovable) != 0;
    const int32 cluster = ClusterSize(root);
    if (cluster > 0) facts.clusterSize = cluster;
    facts.freeKnown = GetDiskSpace(root, &facts.freeBytes, nullptr);
    return facts;
}

bool WritesUninstaller(const RunContext& run, const DriveFacts& drive) {
    const InstallerSettings& settings = run.settings;
    return settings.Has(SettingsFlag::CreateUninstaller) &&
           !(drive.removable && settings.Has(SettingsFlag::NoUninstallerOnRemovableMedia));
}

SpaceNeed NeededSpace(const RunContext& run, const String& /*folder*/, const DriveFacts& drive,
                      const ValueArray<int32>& fileSizes) {
    SpaceNeed need;
    need.installed = RequiredSpace(fileSizes, drive.clusterSize);
    if (WritesUninstaller(run, drive)) need.installed += run.state.uninstallerImage.Length();
    // A reinstallation writes over the previous one's files, but those stay,
    // under their backup names, until the commit: they free nothing before.
    need.required = need.installed;
    return need;
}

String UserSizeText(int64 bytes) {
    char text[64] = "";
    StrFormatByteSize64A(bytes, text, sizeof(text));
    return String(text);
}

// ---------------------------------------------------------------------------

String DriveQuery::RootOf(const String& folder) {
    const char letter = DriveLetterOf(folder);
    if (!letter) return String();
    const char root[] = {letter, ':', '\\', 0};
    return String(root);
}

DriveQuery* DriveQuery::Start(const String& folder) {
    DriveQuery* query = new DriveQuery;
    query->root_ = RootOf(folder);
    HANDLE thread = query->root_.IsEmpty() ? nullptr : CreateThread(nullptr, 0, Work, query, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        // Nothing to ask, or no thread to ask on: no facts.
        query->done_ = 1;
        query->references_ = 1;
    }
    return query;
}

DWORD WINAPI DriveQuery::Work(void* parameter) {
    DriveQuery* query = static_cast<DriveQuery*>(parameter);
    // An empty floppy or CD drive gives no answer rather than a box that
    // asks for a disk.
    typedef BOOL(WINAPI * SetThreadErrorModeFunction)(DWORD, DWORD*);
    SetThreadErrorModeFunction setErrorMode = Kernel32Entry<SetThreadErrorModeFunction>("SetThreadErrorMode");
    if (setErrorMode) setErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    query->facts_ = AskDrive(query->root_);
    InterlockedExchange(&query->done_, 1);
    query->Release();
    return 0;
}

bool DriveQuery::Done() const { return InterlockedCompareExchange(const_cast<LONG*>(&done_), 0, 0) != 0; }

void DriveQuery::Release() {
    if (InterlockedDecrement(&references_) == 0) delete this;
}
