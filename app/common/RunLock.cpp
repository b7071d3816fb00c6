// The per-product run lock (see RunLock.h).
#include "app/common/RunLock.h"

#include "system/Process.h"
#include "system/Security.h"
#include "system/Windows.h"

String KeyNameHash(const String& keyName) {
    // FNV-1a over the name in upper case.
    uint64 hash = 14695981039346656037ull;
    for (int32 i = 0; i < keyName.Length(); ++i) {
        hash ^= static_cast<byte>(String::UpperChar(keyName.CharAt(i)));
        hash *= 1099511628211ull;
    }
    return String::Format("%08x%08x", static_cast<unsigned>(hash >> 32), static_cast<unsigned>(hash));
}

String RunLockName(const String& keyName) { return "Global\\Lanthorn Setup " + KeyNameHash(keyName); }

bool TakeRunLock(const String& keyName, const String& product, String& message) {
    AdministratorsOnlySecurity security(0, MUTEX_ALL_ACCESS);
    HANDLE mutex = CreateNamedMutex(RunLockName(keyName).CStr(), security.Attributes());
    // Kept open until the process ends, which lets go of it. Without a
    // mutex (before Windows 2000 there is no global namespace) the run goes
    // on; one this process may not open is another run's.
    DWORD wait = WAIT_OBJECT_0;
    if (mutex) {
        wait = WaitForSingleObject(mutex, 0);
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
        wait = WAIT_TIMEOUT;
    }
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return true;
    message.AssignFormat("Another installation or removal of %s is running.", product.CStr());
    return false;
}
