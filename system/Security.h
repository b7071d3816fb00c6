// Privileges and access rights: switching a privilege of the process on or
// off, taking ownership of a file or folder, and giving the Users group
// modify rights on an installation folder. The security functions are looked
// up in advapi32.dll at run time; a missing one makes its operation fail
// (120, or 1157 for the named-security and ACL-building functions).
#pragma once

#include "core/String.h"
#include "system/Windows.h"

// Privilege names used by the program.
extern const char TakeOwnershipPrivilege[];  // "SeTakeOwnershipPrivilege"
extern const char RestorePrivilege[];        // "SeRestorePrivilege"
extern const char ShutdownPrivilege[];       // "SeShutdownPrivilege"

// Enables or disables a privilege of the process. A privilege the account
// does not hold is not reported as a failure.
bool SetPrivilege(const char* name, bool enable);
// Whether the privilege is enabled in the process token right now.
bool IsPrivilegeEnabled(const char* name);

// Makes the current user the owner of `path` (object type 1: file or
// folder). The privileges it needs are restored to their earlier state
// afterwards. Returns a system error code, 0 on success.
DWORD TakeOwnership(const char* path, int objectType);

// Takes ownership of `path`, then adds to its DACL one entry that gives the
// Users group modify rights (read, write, execute, delete; no right to
// change permissions or owner), inherited by sub-folders and files.
// Returns a system error code, 0 on success; 87 for a missing path.
DWORD GrantUsersModifyAccess(const char* path, int objectType);

// GrantUsersModifyAccess for a directory: 87 for a blank path, 3 when the
// directory does not exist, 5 for a drive root and for the Windows, System
// and Program Files folders themselves (compared as canonical full paths).
DWORD GrantDirectoryAccess(const char* path);

// The first of the Program Files folders (as the shell and the environment
// name them), the Windows folder, the System folder and the 32-bit System
// folder that is the same folder as `canonical` (a canonical full path);
// empty when it is none of them.
String ProtectedSystemFolderOf(const String& canonical);

// Gives `path` (object type 1: file or folder, 4: registry key) rights of
// its own that nothing from its parent is added to: full control for the
// Administrators group and SYSTEM, read and execute for the Users group, all
// three inherited by sub-folders and files (sub-keys), which take the new
// inherited entries in place of the old ones. Its explicit entries are
// dropped. Returns a system error code, 0 on success; 87 for a missing path.
DWORD RestrictToAdministrators(const char* path, int objectType);

// A security descriptor for a new object that only the Administrators group
// and SYSTEM may change: a protected DACL (nothing is taken from the parent)
// that gives both full control (`fullAccess`), inherited by everything
// below, and the Users group `usersAccess` when that is not 0. Made for the
// call that creates the object (CreateDirectory, CreateFile, CreateMutex),
// so the rights hold from its first moment; Attributes() is null when it
// could not be built, and Error() tells why (ERROR_DLL_NOT_FOUND when an
// entry point is missing).
class AdministratorsOnlySecurity {
public:
    explicit AdministratorsOnlySecurity(DWORD usersAccess = 0, DWORD fullAccess = FILE_ALL_ACCESS);
    AdministratorsOnlySecurity(const AdministratorsOnlySecurity&) = delete;
    AdministratorsOnlySecurity& operator=(const AdministratorsOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return error_ == 0 ? &attributes_ : nullptr; }
    PSECURITY_DESCRIPTOR Descriptor() { return error_ == 0 ? &descriptor_ : nullptr; }
    DWORD Error() const { return error_; }

private:
    DWORD acl_[64];  // room for the ACL and its three entries, DWORD-aligned
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
    DWORD error_;
};

// The rights of a file the elevated uninstaller trusts (its program,
// Uninstall.DAT, Install.LOG) in a folder that users may write to: full
// control for the Administrators group and SYSTEM, read and execute for
// the Users group.
const DWORD kUsersReadAccess = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Fills `buffer` from the system's random source (RtlGenRandom of
// advapi32.dll). False when it is missing or fails; nothing else stands in.
bool SystemRandomBytes(void* buffer, uint32 size);

// The installer's logged form: appends "Granting rights to directory
// \"<path>\"..." and then "OK" or "FAILED code <n>: <text>" to `log`.
// The caller decides whether rights are granted at all.
void GrantDirectoryAccessLogged(const char* path, String& log);
