// Privileges, ownership and folder rights (see Security.h). Every security
// function is called through an entry point looked up in advapi32.dll, which
// is loaded from the system folder once per process.
#include "system/Security.h"

#include <string.h>

#include <aclapi.h>

#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/ScopedHandle.h"
#include "system/ShellFolders.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"

// Changes privileges in the process token, owners and access lists of named objects, and builds a
// descriptor for new folders. Every advapi32 function is reached through the shared g_advapi32 and
// tested for null before it is called. A folder grant runs in a fixed order: the path is made
// canonical and compared with the protected folders, ownership is taken with privileges raised for
// that one call, and then an entry is merged into the existing DACL. Restricting an object builds
// a fresh list instead and cuts it off from its parent. Failures come back as Win32 codes, as
// false, or as the error kept in the descriptor object.
const char TakeOwnershipPrivilege[] = "SeTakeOwnershipPrivilege";
const char RestorePrivilege[] = "SeRestorePrivilege";
const char ShutdownPrivilege[] = "SeShutdownPrivilege";

namespace {

// Looking functions up at run time instead of importing them means that a missing one fails the
// operation that needs it, not the start of the program.
ProcessSystemLibrary g_advapi32("advapi32.dll");

typedef BOOL(WINAPI* OpenProcessTokenFunction)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI* LookupPrivilegeValueFunction)(LPCWSTR, LPCWSTR, PLUID);
typedef BOOL(WINAPI* AdjustTokenPrivilegesFunction)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES,
                                                     PDWORD);
typedef BOOL(WINAPI* GetTokenInformationFunction)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
typedef DWORD(WINAPI* GetLengthSidFunction)(PSID);
typedef BOOL(WINAPI* CopySidFunction)(DWORD, PSID, PSID);
typedef BOOL(WINAPI* CreateWellKnownSidFunction)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD*);
typedef BOOL(WINAPI* GetAclInformationFunction)(PACL, LPVOID, DWORD, ACL_INFORMATION_CLASS);
typedef DWORD(WINAPI* GetNamedSecurityInfoFunction)(LPCWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*,
                                                    PACL*, PACL*, PSECURITY_DESCRIPTOR*);
typedef DWORD(WINAPI* SetNamedSecurityInfoFunction)(LPWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL,
                                                    PACL);
typedef DWORD(WINAPI* SetEntriesInAclFunction)(ULONG, PEXPLICIT_ACCESS_W, PACL, PACL*);
typedef BOOL(WINAPI* InitializeAclFunction)(PACL, DWORD, DWORD);
typedef BOOL(WINAPI* AddAccessAllowedAceExFunction)(PACL, DWORD, DWORD, DWORD, PSID);
typedef BOOL(WINAPI* InitializeSecurityDescriptorFunction)(PSECURITY_DESCRIPTOR, DWORD);
typedef BOOL(WINAPI* SetSecurityDescriptorDaclFunction)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);
typedef BOOL(WINAPI* SetSecurityDescriptorControlFunction)(PSECURITY_DESCRIPTOR, SECURITY_DESCRIPTOR_CONTROL,
                                                            SECURITY_DESCRIPTOR_CONTROL);
typedef BOOLEAN(WINAPI* RtlGenRandomFunction)(PVOID, ULONG);
typedef BOOL(WINAPI* GetVolumePathNameFunction)(LPCWSTR, LPWSTR, DWORD);
typedef UINT(WINAPI* GetSystemWow64DirectoryFunction)(LPWSTR, UINT);

// Read, write, execute and delete: the "modify" rights of a folder, without
// the rights to change its permissions or its owner.
const DWORD kModifyRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

// Token access for adjusting and querying privileges.
const DWORD kPrivilegeTokenAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;

// The process's token; empty when it cannot be opened.
KernelHandle OpenOwnToken(DWORD access) {
    auto openProcessToken = g_advapi32.Entry<OpenProcessTokenFunction>("OpenProcessToken");
    if (!openProcessToken) {
        // No system call has failed at this point, so the last error is set by hand for callers
        // that pass on just false or an empty handle.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return KernelHandle();
    }
    HANDLE token = nullptr;
    if (!openProcessToken(GetCurrentProcess(), access, &token)) return KernelHandle();
    return KernelHandle(token);
}

bool LookUpPrivilege(const char* name, LUID& luid) {
    auto lookup = g_advapi32.Entry<LookupPrivilegeValueFunction>("LookupPrivilegeValueW");
    if (!lookup) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    return lookup(nullptr, WideText(name), &luid) != FALSE;
}

// Enables a privilege for its lifetime and then puts back the state the
// privilege had before (a privilege already enabled stays enabled).
class PrivilegeChange {
public:
    // The token needs TOKEN_ADJUST_PRIVILEGES, and TOKEN_QUERY as well because the previous state
    // is asked for. A failure is not reported: changed_ stays false, the destructor does nothing,
    // and the caller's next system call shows whether its rights were enough.
    PrivilegeChange(HANDLE token, const char* name) : token_(token) {
        memset(&previous_, 0, sizeof(previous_));
        adjust_ = g_advapi32.Entry<AdjustTokenPrivilegesFunction>("AdjustTokenPrivileges");
        TOKEN_PRIVILEGES wanted;
        memset(&wanted, 0, sizeof(wanted));
        if (!adjust_ || !LookUpPrivilege(name, wanted.Privileges[0].Luid)) return;
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD returned = 0;
        // previous_ has room for one privilege, which is enough because one is requested. If the
        // privilege was off, it comes back with count 1 and its old attributes. If it was already
        // on, or the account does not hold it, the call still succeeds but the count is 0 and
        // there is nothing to put back.
        changed_ = adjust_(token_, FALSE, &wanted, sizeof(previous_), &previous_, &returned) != FALSE;
    }
    ~PrivilegeChange() {
        // The previous state lists only the privileges this call changed.
        if (changed_ && previous_.PrivilegeCount > 0) {
            // The restoring call would overwrite the last error, so the code left by the work done
            // inside the scope is saved around it.
            DWORD error = GetLastError();
            adjust_(token_, FALSE, &previous_, 0, nullptr, nullptr);
            SetLastError(error);
        }
    }
    // A copy would put the old state back a second time, possibly while the other object still
    // needs the privilege.
    PrivilegeChange(const PrivilegeChange&) = delete;
    PrivilegeChange& operator=(const PrivilegeChange&) = delete;

private:
    // Borrowed, not closed here. The handle's owner must outlive this object because the
    // destructor uses the handle again.
    HANDLE token_;
    AdjustTokenPrivilegesFunction adjust_ = nullptr;
    TOKEN_PRIVILEGES previous_;
    bool changed_ = false;
};

bool SameCanonicalPath(const String& canonical, const String& other) {
    // Only the second path is converted; the first must already be canonical. A path that has no
    // canonical form equals nothing.
    String otherPath = CanonicalPath(other);
    return !otherPath.IsEmpty() && SamePath(canonical, otherPath);
}

// A drive root, a share root ("\\server\share") or a mounted volume's root.
bool IsVolumeRoot(const String& canonical) {
    if (canonical.Length() <= 3) return true;
    if (canonical.StartsWith("\\\\")) {
        int32 separators = 0;
        for (int32 i = 2; i < canonical.Length(); ++i) {
            if (canonical.CharAt(i) == '\\') ++separators;
        }
        if (separators <= 1) return true;
    }
    if (auto getVolumePathName = Kernel32Entry<GetVolumePathNameFunction>("GetVolumePathNameW")) {
        // The volume's root is never longer than the path itself.
        WideText path(canonical);
        String buffer;
        buffer.SetLength(2 * (path.Length() + 2));
        wchar_t* volume = reinterpret_cast<wchar_t*>(buffer.Data());
        if (getVolumePathName(path, volume, static_cast<DWORD>(path.Length() + 2)) &&
            SameCanonicalPath(canonical, Utf8FromWide(volume))) {
            return true;
        }
    }
    return false;
}

String SystemWow64Folder() {
    return WideResult([](wchar_t* buffer, DWORD size, const void*) -> DWORD {
        auto getWow64Directory = Kernel32Entry<GetSystemWow64DirectoryFunction>("GetSystemWow64DirectoryW");
        return getWow64Directory ? getWow64Directory(buffer, size) : 0;
    });
}

// Folders whose rights are never changed: drive roots and the Windows,
// System and Program Files folders themselves.
bool IsProtectedFolder(const String& canonical) {
    // The test is for equality, not for containment: "C:\Program Files" is refused, while
    // "C:\Program Files\App" passes, as an installation folder has to.
    return IsVolumeRoot(canonical) || !ProtectedSystemFolderOf(canonical).IsEmpty();
}

}  // namespace

String ProtectedSystemFolderOf(const String& canonical) {
    // The list is built anew on each call, so it follows changes of the environment and of the
    // shell lookups. Several names can mean the same folder, and the first match wins. In a 32-bit
    // process on 64-bit Windows, ProgramFiles names the x86 folder and ProgramW6432 the 64-bit
    // one, so both variables are needed.
    String folders[] = {ProgramsDir(),
                        EnvironmentValue("ProgramFiles"),
                        EnvironmentValue("ProgramFiles(x86)"),
                        EnvironmentValue("ProgramW6432"),
                        WindowsDir(),
                        SystemDir(),
                        SystemWow64Folder()};
    for (const String& folder : folders) {
        // Blank entries come from variables or folders this system does not have. The match is
        // returned in the spelling of its source, not in canonical form.
        if (!folder.IsBlank() && SameCanonicalPath(canonical, folder)) return folder;
    }
    return String();
}

// The change is made to the process's token, so it outlasts the handle closed on return and stays
// until it is changed again. PrivilegeChange is the form that undoes itself.
bool SetPrivilege(const char* name, bool enable) {
    KernelHandle token = OpenOwnToken(kPrivilegeTokenAccess);
    if (!token) return false;
    TOKEN_PRIVILEGES wanted;
    memset(&wanted, 0, sizeof(wanted));
    if (!LookUpPrivilege(name, wanted.Privileges[0].Luid)) return false;
    auto adjust = g_advapi32.Entry<AdjustTokenPrivilegesFunction>("AdjustTokenPrivileges");
    if (!adjust) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    wanted.PrivilegeCount = 1;
    // Attributes of 0 switch the privilege off but leave it in the token, so it can be enabled
    // again later.
    wanted.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    return adjust(token.Get(), FALSE, &wanted, 0, nullptr, nullptr) != FALSE;
}

bool IsPrivilegeEnabled(const char* name) {
    KernelHandle token = OpenOwnToken(TOKEN_QUERY);
    if (!token) return false;
    LUID luid;
    if (!LookUpPrivilege(name, luid)) return false;
    auto getTokenInformation = g_advapi32.Entry<GetTokenInformationFunction>("GetTokenInformation");
    if (!getTokenInformation) return false;
    DWORD size = 0;
    // This call is expected to fail: without a buffer it only reports the size needed.
    getTokenInformation(token.Get(), TokenPrivileges, nullptr, 0, &size);
    // size is still 0 if the query gave nothing. A token without privileges needs just the 4-byte
    // count, less than the structure with its one entry, and false is the right answer for it too.
    if (size < sizeof(TOKEN_PRIVILEGES)) return false;
    String buffer;
    buffer.SetLength(static_cast<int32>(size));
    if (!getTokenInformation(token.Get(), TokenPrivileges, buffer.Data(), size, &size)) return false;
    const TOKEN_PRIVILEGES* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.CStr());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
        if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart) {
            // The flag is masked out because the attributes can carry others, such as enabled by
            // default.
            return (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    // A privilege that is not in the token's list is not held by the account and so counts as not
    // enabled.
    return false;
}

DWORD TakeOwnership(const char* path, int objectType) {
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    auto setNamedSecurityInfo = g_advapi32.Entry<SetNamedSecurityInfoFunction>("SetNamedSecurityInfoW");
    auto getTokenInformation = g_advapi32.Entry<GetTokenInformationFunction>("GetTokenInformation");
    auto getLengthSid = g_advapi32.Entry<GetLengthSidFunction>("GetLengthSid");
    auto copySid = g_advapi32.Entry<CopySidFunction>("CopySid");
    if (!setNamedSecurityInfo) return ERROR_DLL_NOT_FOUND;
    if (!getTokenInformation || !getLengthSid || !copySid) return ERROR_CALL_NOT_IMPLEMENTED;

    // The user of the process token.
    KernelHandle token = OpenOwnToken(kPrivilegeTokenAccess);
    if (!token) return ERROR_NO_TOKEN;
    String userBuffer;
    userBuffer.SetLength(512);
    DWORD size = 0;
    if (!getTokenInformation(token.Get(), TokenUser, userBuffer.Data(), static_cast<DWORD>(userBuffer.Length()),
                             &size) ||
        size <= 7) {
        return ERROR_NO_TOKEN;
    }
    PSID userSid = reinterpret_cast<TOKEN_USER*>(userBuffer.Data())->User.Sid;
    BYTE owner[SECURITY_MAX_SID_SIZE];
    DWORD sidLength = getLengthSid(userSid);
    if (sidLength == 0 || sidLength > sizeof(owner) || !copySid(sizeof(owner), owner, userSid)) return ERROR_NO_TOKEN;

    DWORD result;
    {
        PrivilegeChange takeOwnership(token.Get(), TakeOwnershipPrivilege);
        PrivilegeChange restore(token.Get(), RestorePrivilege);
        WideText name(path);
        result = setNamedSecurityInfo(const_cast<wchar_t*>(name.Get()), static_cast<SE_OBJECT_TYPE>(objectType),
                                      OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
    }
    return result;
}

DWORD GrantUsersModifyAccess(const char* path, int objectType) {
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    TakeOwnership(path, objectType);

    auto getNamedSecurityInfo = g_advapi32.Entry<GetNamedSecurityInfoFunction>("GetNamedSecurityInfoW");
    auto setNamedSecurityInfo = g_advapi32.Entry<SetNamedSecurityInfoFunction>("SetNamedSecurityInfoW");
    auto setEntriesInAcl = g_advapi32.Entry<SetEntriesInAclFunction>("SetEntriesInAclW");
    auto getAclInformation = g_advapi32.Entry<GetAclInformationFunction>("GetAclInformation");
    auto createWellKnownSid = g_advapi32.Entry<CreateWellKnownSidFunction>("CreateWellKnownSid");
    if (!getNamedSecurityInfo || !setNamedSecurityInfo || !setEntriesInAcl) return ERROR_DLL_NOT_FOUND;

    const SE_OBJECT_TYPE type = static_cast<SE_OBJECT_TYPE>(objectType);
    WideText name(path);
    wchar_t* object = const_cast<wchar_t*>(name.Get());
    PACL currentAcl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD code = getNamedSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &currentAcl, nullptr,
                                      &descriptor);
    if (code != ERROR_SUCCESS) return code;
    LocalMemory descriptorOwner(descriptor);

    DWORD entryCount = 0;
    if (currentAcl && getAclInformation) {
        ACL_SIZE_INFORMATION sizes;
        memset(&sizes, 0, sizeof(sizes));
        if (getAclInformation(currentAcl, &sizes, sizeof(sizes), AclSizeInformation)) entryCount = sizes.AceCount;
    }

    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD usersSize = sizeof(users);
    DWORD result = ERROR_NONE_MAPPED;
    if (createWellKnownSid && createWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize)) {
        EXPLICIT_ACCESS_W entry;
        memset(&entry, 0, sizeof(entry));
        entry.grfAccessPermissions = kModifyRights;
        entry.grfAccessMode = GRANT_ACCESS;
        entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(users);
        PACL newAcl = nullptr;
        result = setEntriesInAcl(1, &entry, currentAcl, &newAcl);
        if (result == ERROR_SUCCESS) {
            LocalMemory newAclOwner(newAcl);
            return setNamedSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl, nullptr);
        }
    }
    // Nothing could be added: the rights stay as they were.
    if (entryCount > 0) {
        setNamedSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, currentAcl, nullptr);
    }
    return result;
}

DWORD RestrictToAdministrators(const char* path, int objectType) {
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    auto setNamedSecurityInfo = g_advapi32.Entry<SetNamedSecurityInfoFunction>("SetNamedSecurityInfoW");
    auto setEntriesInAcl = g_advapi32.Entry<SetEntriesInAclFunction>("SetEntriesInAclW");
    auto createWellKnownSid = g_advapi32.Entry<CreateWellKnownSidFunction>("CreateWellKnownSid");
    if (!setNamedSecurityInfo || !setEntriesInAcl) return ERROR_DLL_NOT_FOUND;
    if (!createWellKnownSid) return ERROR_CALL_NOT_IMPLEMENTED;

    const SE_OBJECT_TYPE type = static_cast<SE_OBJECT_TYPE>(objectType);
    const bool isKey = type == SE_REGISTRY_KEY;
    const DWORD fullRights = isKey ? KEY_ALL_ACCESS : FILE_ALL_ACCESS;
    const DWORD readRights = isKey ? KEY_READ : (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);

    struct Trustee {
        WELL_KNOWN_SID_TYPE sid;
        DWORD rights;
        TRUSTEE_TYPE type;
    } const trustees[] = {
        {WinBuiltinAdministratorsSid, fullRights, TRUSTEE_IS_ALIAS},
        {WinLocalSystemSid, fullRights, TRUSTEE_IS_WELL_KNOWN_GROUP},
        {WinBuiltinUsersSid, readRights, TRUSTEE_IS_ALIAS},
    };
    const int kTrustees = sizeof(trustees) / sizeof(trustees[0]);
    BYTE sids[kTrustees][SECURITY_MAX_SID_SIZE];
    EXPLICIT_ACCESS_W entries[kTrustees];
    memset(entries, 0, sizeof(entries));
    for (int i = 0; i < kTrustees; ++i) {
        DWORD size = sizeof(sids[i]);
        if (!createWellKnownSid(trustees[i].sid, nullptr, sids[i], &size)) return ERROR_NONE_MAPPED;
        entries[i].grfAccessPermissions = trustees[i].rights;
        entries[i].grfAccessMode = SET_ACCESS;
        entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entries[i].Trustee.TrusteeType = trustees[i].type;
        entries[i].Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids[i]);
    }
    PACL acl = nullptr;
    DWORD result = setEntriesInAcl(kTrustees, entries, nullptr, &acl);
    if (result != ERROR_SUCCESS) return result;
    LocalMemory aclOwner(acl);
    // Protected: the parent's inheritable entries no longer reach the object.
    WideText name(path);
    return setNamedSecurityInfo(const_cast<wchar_t*>(name.Get()), type,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                acl, nullptr);
}

DWORD GrantDirectoryAccess(const char* path) {
    String folder(path);
    if (folder.IsBlank()) return ERROR_INVALID_PARAMETER;
    if (!DirectoryExists(folder)) return ERROR_PATH_NOT_FOUND;
    // Compared in the full, long form, so that no spelling of a protected
    // folder ("C:\.", "..", 8.3 names, letter case) gets past.
    String canonical = CanonicalPath(folder);
    if (canonical.IsEmpty()) return ERROR_PATH_NOT_FOUND;
    if (IsProtectedFolder(canonical)) return ERROR_ACCESS_DENIED;
    // The canonical path that was checked is passed on, not the caller's spelling, so the check
    // and the change concern the same path.
    return GrantUsersModifyAccess(canonical.CStr(), SE_FILE_OBJECT);
}

void GrantDirectoryAccessLogged(const char* path, String& log) {
    // The line is left open here so that the outcome follows on it. For a drive root it ends in
    // "FAILED code 5:" and the system's text.
    log.AppendFormat("Granting rights to directory \"%s\"...", path ? path : "");
    DWORD code = GrantDirectoryAccess(path);
    if (code == ERROR_SUCCESS) {
        log.Append("OK\r\n");
    } else {
        log.AppendFormat("FAILED code %d: %s\r\n\r\n", static_cast<int>(code), SystemErrorText(code).CStr());
    }
}

AdministratorsOnlySecurity::AdministratorsOnlySecurity(DWORD usersAccess, DWORD fullAccess)
    : error_(ERROR_DLL_NOT_FOUND) {
    memset(acl_, 0, sizeof(acl_));
    memset(&descriptor_, 0, sizeof(descriptor_));
    memset(&attributes_, 0, sizeof(attributes_));
    auto createWellKnownSid = g_advapi32.Entry<CreateWellKnownSidFunction>("CreateWellKnownSid");
    auto initializeAcl = g_advapi32.Entry<InitializeAclFunction>("InitializeAcl");
    auto addAccessAllowedAceEx = g_advapi32.Entry<AddAccessAllowedAceExFunction>("AddAccessAllowedAceEx");
    auto initializeDescriptor = g_advapi32.Entry<InitializeSecurityDescriptorFunction>("InitializeSecurityDescriptor");
    auto setDacl = g_advapi32.Entry<SetSecurityDescriptorDaclFunction>("SetSecurityDescriptorDacl");
    auto setControl = g_advapi32.Entry<SetSecurityDescriptorControlFunction>("SetSecurityDescriptorControl");
    if (!createWellKnownSid || !initializeAcl || !addAccessAllowedAceEx || !initializeDescriptor || !setDacl ||
        !setControl) {
        return;
    }
    PACL acl = reinterpret_cast<PACL>(acl_);
    if (!initializeAcl(acl, sizeof(acl_), ACL_REVISION)) {
        error_ = GetLastError();
        return;
    }
    const WELL_KNOWN_SID_TYPE trustees[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinBuiltinUsersSid};
    for (int i = 0; i < 3; ++i) {
        const DWORD access = i < 2 ? fullAccess : usersAccess;
        if (access == 0) break;
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(sid);
        if (!createWellKnownSid(trustees[i], nullptr, sid, &size) ||
            !addAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, access, sid)) {
            error_ = GetLastError() ? GetLastError() : ERROR_NONE_MAPPED;
            return;
        }
    }
    if (!initializeDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) || !setDacl(&descriptor_, TRUE, acl, FALSE) ||
        !setControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        error_ = GetLastError() ? GetLastError() : ERROR_INVALID_SECURITY_DESCR;
        return;
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    error_ = 0;
}

bool SystemRandomBytes(void* buffer, uint32 size) {
    // RtlGenRandom's exported name.
    auto genRandom = g_advapi32.Entry<RtlGenRandomFunction>("SystemFunction036");
    // On false the buffer's contents must not be used as random data.
    return genRandom && genRandom(buffer, size);
}
