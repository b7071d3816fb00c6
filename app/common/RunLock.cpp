// The per-product run lock (see RunLock.h).
#include "app/common/RunLock.h"

#include "system/Security.h"
#include "system/Windows.h"

String RunLockName(const String& keyName) {
    // FNV-1a over the name in upper case.
    uint64 hash = 14695981039346656037ull;
    for (int32 i = 0; i < keyName.Length(); ++i) {
        hash ^= static_cast<byte>(String::UpperChar(keyName.CharAt(i)));
        hash *= 1099511628211ull;
    }
    return String::Format("Global\\Lanthorn Setup %08x%08x", static_cast<unsigned>(hash >> 32),
                          static_cast<unsigned>(hash));
}

bool TakeRunLock(const String& keyName) {
    const String name = RunLockName(keyName);
    AdministratorsOnlySecurity security(0, MUTEX_ALL_ACCESS);
    HANDLE mutex = CreateMutexA(security.Attributes(), FALSE, name.CStr());
    // Systems before Windows 2000 know no global namespace: they run
    // without the lock.
    if (!mutex) return GetLastError() != ERROR_ACCESS_DENIED;
    // Kept open until the process ends, which lets go of it.
    DWORD wait = WaitForSingleObject(mutex, 0);
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

String RunInProgressMessage(const String& name) {
    return String::Format("Another installation or removal of %s is running.\r\n\r\nPlease wait until it has "
                          "finished, then try again.",
                          name.CStr());
}
