// The administrator test (see AdministratorRights.h). The security
// functions are looked up in advapi32.dll at run time; where one is missing
// the user counts as an administrator.
#include "app/frontend/AdministratorRights.h"

#include "system/ScopedHandle.h"
#include "system/SystemLibrary.h"
#include "system/Windows.h"

namespace {

// Tests for administrator rights by building a security descriptor in memory and having the system
// check the caller's token against it. IsUserAdministrator works in a fixed order: look up the
// functions, open and duplicate a token, build the group's SID, the list and the descriptor, then
// run the check. A step that fails ends the test with true, so false comes only from a completed
// check that refused access.
ProcessSystemLibrary g_advapi32("advapi32.dll");

typedef BOOL(WINAPI* OpenThreadTokenFunction)(HANDLE, DWORD, BOOL, PHANDLE);
typedef BOOL(WINAPI* OpenProcessTokenFunction)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI* DuplicateTokenFunction)(HANDLE, SECURITY_IMPERSONATION_LEVEL, PHANDLE);
typedef BOOL(WINAPI* AllocateAndInitializeSidFunction)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD,
                                                       DWORD, DWORD, DWORD, DWORD, PSID*);
typedef PVOID(WINAPI* FreeSidFunction)(PSID);
typedef DWORD(WINAPI* GetLengthSidFunction)(PSID);
typedef BOOL(WINAPI* InitializeSecurityDescriptorFunction)(PSECURITY_DESCRIPTOR, DWORD);
typedef BOOL(WINAPI* InitializeAclFunction)(PACL, DWORD, DWORD);
typedef BOOL(WINAPI* AddAccessAllowedAceFunction)(PACL, DWORD, DWORD, PSID);
typedef BOOL(WINAPI* SetSecurityDescriptorDaclFunction)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);
typedef BOOL(WINAPI* SetSecurityDescriptorSidFunction)(PSECURITY_DESCRIPTOR, PSID, BOOL);
typedef BOOL(WINAPI* AccessCheckFunction)(PSECURITY_DESCRIPTOR, HANDLE, DWORD, PGENERIC_MAPPING, PPRIVILEGE_SET,
                                          LPDWORD, LPDWORD, LPBOOL);

// The two rights of the private descriptor.
const DWORD kReadRight = 1;
// These bits have a meaning only within this test. The entry grants both, 1 | 2 = 3, and the check
// asks for the read right alone.
const DWORD kWriteRight = 2;

// Owns the SID that AllocateAndInitializeSid hands out and releases it with FreeSid on every way
// out of the test. The release function is found at run time, so it is passed in and must not be
// null. Copying is ruled out because two owners would free the same SID twice.
class AdministratorsSid {
public:
    explicit AdministratorsSid(FreeSidFunction freeSid) : freeSid_(freeSid) {}
    ~AdministratorsSid() {
        // Still null when the allocation failed, and then there is nothing to free.
        if (sid_) freeSid_(sid_);
    }
    AdministratorsSid(const AdministratorsSid&) = delete;
    AdministratorsSid& operator=(const AdministratorsSid&) = delete;
    // To be filled once per object: a second SID written here would replace the first without
    // freeing it.
    PSID* Out() { return &sid_; }
    PSID Get() const { return sid_; }

private:
    FreeSidFunction freeSid_;
    PSID sid_ = nullptr;
};

}  // namespace

bool IsUserAdministrator() {
    auto openThreadToken = g_advapi32.Entry<OpenThreadTokenFunction>("OpenThreadToken");
    auto openProcessToken = g_advapi32.Entry<OpenProcessTokenFunction>("OpenProcessToken");
    auto duplicateToken = g_advapi32.Entry<DuplicateTokenFunction>("DuplicateToken");
    auto allocateSid = g_advapi32.Entry<AllocateAndInitializeSidFunction>("AllocateAndInitializeSid");
    auto freeSid = g_advapi32.Entry<FreeSidFunction>("FreeSid");
    auto getLengthSid = g_advapi32.Entry<GetLengthSidFunction>("GetLengthSid");
    auto initializeDescriptor = g_advapi32.Entry<InitializeSecurityDescriptorFunction>("InitializeSecurityDescriptor");
    auto initializeAcl = g_advapi32.Entry<InitializeAclFunction>("InitializeAcl");
    auto addAllowedAce = g_advapi32.Entry<AddAccessAllowedAceFunction>("AddAccessAllowedAce");
    auto setDacl = g_advapi32.Entry<SetSecurityDescriptorDaclFunction>("SetSecurityDescriptorDacl");
    auto setOwner = g_advapi32.Entry<SetSecurityDescriptorSidFunction>("SetSecurityDescriptorOwner");
    auto setGroup = g_advapi32.Entry<SetSecurityDescriptorSidFunction>("SetSecurityDescriptorGroup");
    auto accessCheck = g_advapi32.Entry<AccessCheckFunction>("AccessCheck");
    if (!openThreadToken || !openProcessToken || !duplicateToken || !allocateSid || !freeSid || !getLengthSid ||
        !initializeDescriptor || !initializeAcl || !addAllowedAce || !setDacl || !setOwner || !setGroup ||
        !accessCheck) {
        return true;
    }

    HANDLE opened = nullptr;
    // TRUE opens the token with the process's own security context, so a thread that impersonates
    // a lesser user can still open it.
    if (!openThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, TRUE, &opened)) {
        // ERROR_NO_TOKEN is the ordinary case of a thread that impersonates nobody, and only then
        // does the process's token speak for it.
        if (GetLastError() != ERROR_NO_TOKEN) return true;
        if (!openProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &opened)) return true;
    }
    KernelHandle token(opened);
    // The access check wants an impersonation token.
    HANDLE duplicate = nullptr;
    // This step is why the token was opened with TOKEN_DUPLICATE. A process token is a primary
    // token, which AccessCheck does not accept.
    if (!duplicateToken(token.Get(), SecurityImpersonation, &duplicate)) return true;
    KernelHandle impersonation(duplicate);

    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    AdministratorsSid administrators(freeSid);
    // Two sub-authorities name the built-in Administrators group by number, so the test does not
    // depend on the group's name in the system's language. The six zeros are unused places.
    if (!allocateSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                     administrators.Out())) {
        return true;
    }

    // A descriptor whose one entry admits the Administrators group; owner
    // and group must be set for the check to accept it.
    SECURITY_DESCRIPTOR descriptor;
    // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, so that DWORD is taken off
    // again. For this SID of 16 bytes the sum is 8 + 12 + 16 - 4 = 32.
    DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + getLengthSid(administrators.Get()) - sizeof(DWORD);
    // The ACL member gives the byte buffer the alignment an ACL needs, and the buffer has room for
    // a SID of the largest size.
    union {
        ACL acl;
        BYTE bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } aclSpace;
    if (aclSize > sizeof(aclSpace)) return true;
    // The order counts: the list must be initialised before its entry is added, and the descriptor
    // before anything is set in it. The descriptor keeps pointers to the list and the SID, so both
    // must live until the access check is done.
    if (!initializeDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !initializeAcl(&aclSpace.acl, aclSize, ACL_REVISION2) ||
        !addAllowedAce(&aclSpace.acl, ACL_REVISION2, kReadRight | kWriteRight, administrators.Get()) ||
        !setDacl(&descriptor, TRUE, &aclSpace.acl, FALSE) || !setOwner(&descriptor, administrators.Get(), FALSE) ||
        !setGroup(&descriptor, administrators.Get(), FALSE)) {
        return true;
    }

    // The members stand for generic read, write, execute and all. AccessCheck demands a mapping
    // even though the right requested here is a specific one.
    GENERIC_MAPPING mapping = {kReadRight, kWriteRight, 0, kReadRight | kWriteRight};
    PRIVILEGE_SET privileges;
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    // The return value tells only whether the check could run; the verdict is in allowed. A
    // refused token is therefore a successful call with allowed at FALSE.
    if (!accessCheck(&descriptor, impersonation.Get(), kReadRight, &mapping, &privileges, &privilegesSize, &granted,
                     &allowed)) {
        return true;
    }
    return allowed != FALSE;
}
