// Privileges, ownership and folder rights: the previous state of a privilege
// survives TakeOwnership, the Users group gets modify rights on the folder
// given (never full control), and drive roots and system folders are refused
// however their paths are written.
#include <string.h>

#include <string>

#include <aclapi.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/Security.h"
#include "system/ShellFolders.h"

namespace {

struct UsersEntry {
    bool found = false;
    ACCESS_MASK mask = 0;
    BYTE flags = 0;
};

// The explicit access-allowed entry of a SID in a folder's DACL; also tells
// whether any entry grants Everyone or Users the right to change permissions
// or owner.
bool ReadEntries(const std::string& path, UsersEntry& users, bool& securityRightsGranted,
                 SE_OBJECT_TYPE type = SE_FILE_OBJECT) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    BYTE usersSid[SECURITY_MAX_SID_SIZE], everyoneSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(usersSid);
    CreateWellKnownSid(WinBuiltinUsersSid, nullptr, usersSid, &size);
    size = sizeof(everyoneSid);
    CreateWellKnownSid(WinWorldSid, nullptr, everyoneSid, &size);
    securityRightsGranted = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;

        bool isUsers = EqualSid(sid, usersSid) != FALSE;
        if ((isUsers || EqualSid(sid, everyoneSid)) &&
            (allowed->Mask & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL))) {
            securityRightsGranted = true;
        }
        if (isUsers && !(header->AceFlags & INHERITED_ACE)) {
            users.found = true;
            users.mask |= allowed->Mask;
            users.flags = header->AceFlags;
        }
    }
    LocalFree(descriptor);
    return true;
}

TEST(Privileges, SetPrivilegeAndItsState) {
    EXPECT_FALSE(SetPrivilege("SeLanthornNoSuchPrivilege", true)) << "an unknown name cannot be looked up";
    ASSERT_TRUE(SetPrivilege(ShutdownPrivilege, true));
    EXPECT_TRUE(IsPrivilegeEnabled(ShutdownPrivilege));
    ASSERT_TRUE(SetPrivilege(ShutdownPrivilege, false));
    EXPECT_FALSE(IsPrivilegeEnabled(ShutdownPrivilege));
    // A privilege the account may not hold is still no failure.
    EXPECT_TRUE(SetPrivilege("SeCreateTokenPrivilege", true));
    SetPrivilege("SeCreateTokenPrivilege", false);
}

TEST(Privileges, TakeOwnershipPutsPrivilegesBackAsTheyWere) {
    ScratchFolder folder;
    for (bool before : {true, false}) {
        ASSERT_TRUE(SetPrivilege(TakeOwnershipPrivilege, before));
        ASSERT_TRUE(SetPrivilege(RestorePrivilege, false));
        if (IsPrivilegeEnabled(TakeOwnershipPrivilege) != before) {
            GTEST_SKIP() << "the account does not hold the take-ownership privilege";
        }
        DWORD result = TakeOwnership(folder.Path().c_str(), SE_FILE_OBJECT);
        EXPECT_EQ(0u, result);
        EXPECT_EQ(before, IsPrivilegeEnabled(TakeOwnershipPrivilege)) << "enabled before: " << before;
        EXPECT_FALSE(IsPrivilegeEnabled(RestorePrivilege));
    }
    // Start-up keeps it on for the whole run.
    SetPrivilege(TakeOwnershipPrivilege, true);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), TakeOwnership("", SE_FILE_OBJECT));
}

TEST(FolderRights, UsersGetModifyRightsOnTheFolderGiven) {
    ScratchFolder folder;
    std::string inner = folder.Join("inner");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    UsersEntry before;
    bool securityRights = false;
    if (!ReadEntries(inner, before, securityRights)) GTEST_SKIP() << "folder security cannot be read here";

    ASSERT_EQ(0u, GrantDirectoryAccess(inner.c_str()));

    UsersEntry after;
    ASSERT_TRUE(ReadEntries(inner, after, securityRights));
    if (!after.found && RunningUnderWine()) {
        GTEST_SKIP() << "Wine accepts a folder's new DACL without storing it (the entry itself is checked on a "
                        "registry key below)";
    }
    ASSERT_TRUE(after.found);
    const ACCESS_MASK modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    EXPECT_EQ(modify, after.mask & modify);
    EXPECT_EQ(0u, after.mask & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL)) << std::hex << after.mask;
    EXPECT_FALSE(securityRights) << "nobody is given the right to change permissions or owner";
    EXPECT_EQ(CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE,
              after.flags & (CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE));

    // Only the folder given: its parent is unchanged.
    UsersEntry parent;
    ASSERT_TRUE(ReadEntries(folder.Path(), parent, securityRights));
    EXPECT_FALSE(parent.found);
}

// The entry that is added, checked on an object whose rights Wine keeps.
TEST(FolderRights, EntryAddedForTheUsersGroup) {
    ScratchKey scratch;
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, scratch.SubKey().c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    std::string name = "CURRENT_USER\\" + scratch.SubKey();
    bool securityRights = false;
    ASSERT_EQ(0u, GrantUsersModifyAccess(name.c_str(), SE_REGISTRY_KEY));
    UsersEntry after;
    ASSERT_TRUE(ReadEntries(name, after, securityRights, SE_REGISTRY_KEY));
    ASSERT_TRUE(after.found);
    const ACCESS_MASK modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    EXPECT_EQ(modify, after.mask & modify) << std::hex << after.mask;
    EXPECT_EQ(0u, after.mask & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL)) << std::hex << after.mask;
    EXPECT_FALSE(securityRights) << "nobody is given the right to change permissions or owner";
    EXPECT_EQ(CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE,
              after.flags & (CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GrantUsersModifyAccess("", SE_FILE_OBJECT));
}

TEST(FolderRights, RefusedFolders) {
    ScratchFolder folder;
    std::string windows = WindowsDir().CStr();
    std::string system = SystemDir().CStr();
    std::string programs = ProgramsDir().CStr();
    std::string lowerSystem = system;
    for (char& c : lowerSystem) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    char shortPrograms[MAX_PATH] = {0};
    GetShortPathNameA(programs.c_str(), shortPrograms, sizeof(shortPrograms));

    struct Case {
        std::string path;
        DWORD expected;
    } cases[] = {
        {"", ERROR_INVALID_PARAMETER},
        {"   ", ERROR_INVALID_PARAMETER},
        {folder.Join("missing"), ERROR_PATH_NOT_FOUND},
        {"C:\\", ERROR_ACCESS_DENIED},
        {"C:\\.", ERROR_ACCESS_DENIED},
        {windows, ERROR_ACCESS_DENIED},
        {windows + "\\", ERROR_ACCESS_DENIED},
        {windows + "\\.", ERROR_ACCESS_DENIED},
        {windows + "\\Fonts\\..", ERROR_ACCESS_DENIED},
        {system, ERROR_ACCESS_DENIED},
        {lowerSystem, ERROR_ACCESS_DENIED},
        {programs, ERROR_ACCESS_DENIED},
        {programs + "\\\\", ERROR_ACCESS_DENIED},
        {shortPrograms, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, GrantDirectoryAccess(c.path.c_str())) << "\"" << c.path << "\"";
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GrantDirectoryAccess(nullptr));
}

TEST(FolderRights, LoggedForm) {
    ScratchFolder folder;
    std::string missing = folder.Join("missing");
    String log("before\r\n");
    GrantDirectoryAccessLogged(missing.c_str(), log);
    std::string text = log.CStr();
    std::string head = "before\r\nGranting rights to directory \"" + missing + "\"...FAILED code 3: ";
    EXPECT_EQ(head, text.substr(0, head.size()));
    EXPECT_GT(text.size(), head.size() + 4) << "the system's text for the code follows";
    EXPECT_EQ("\r\n\r\n", text.substr(text.size() - 4));

    String okLog;
    GrantDirectoryAccessLogged(folder.Path().c_str(), okLog);
    std::string okText = okLog.CStr();
    if (okText.find("FAILED") != std::string::npos && RunningUnderWine()) {
        GTEST_SKIP() << "Wine cannot change this folder's rights: " << okText;
    }
    EXPECT_EQ("Granting rights to directory \"" + folder.Path() + "\"...OK\r\n", okText);
}

// The descriptor a private folder is made with: a protected DACL holding
// exactly two entries, full control for the Administrators group and for
// SYSTEM, inherited by files and sub-folders; no one else (Users,
// Everyone, the creator) is named.
TEST(PrivateFolder, OnlyAdministratorsAndSystem) {
    AdministratorsOnlySecurity security;
    ASSERT_EQ(0u, security.Error());
    ASSERT_NE(nullptr, security.Attributes());
    EXPECT_EQ(security.Descriptor(), security.Attributes()->lpSecurityDescriptor);
    EXPECT_FALSE(security.Attributes()->bInheritHandle);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(security.Descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing may be inherited from the temporary folder";
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    BOOL present = FALSE, defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.Descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << "a null DACL would let everyone in";
    EXPECT_FALSE(defaulted);
    ASSERT_EQ(2u, dacl->AceCount);

    const WELL_KNOWN_SID_TYPE expected[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
    for (DWORD i = 0; i < 2; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, header->AceType) << i;
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, header->AceFlags) << i;
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), allowed->Mask) << i;
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(sid);
        ASSERT_TRUE(CreateWellKnownSid(expected[i], nullptr, sid, &size));
        EXPECT_TRUE(EqualSid(&allowed->SidStart, sid)) << i;
    }

    // A folder is made with it (the administrator running the tests keeps
    // the right to remove it again).
    ScratchFolder folder;
    std::string inner = folder.Join("private");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), security.Attributes())) << GetLastError();
    UsersEntry users;
    bool securityRights = false;
    if (ReadEntries(inner, users, securityRights)) {
        EXPECT_FALSE(users.found) << "the Users group has no entry of its own";
        EXPECT_FALSE(securityRights);
    }
}

// The same descriptor with an entry for the Users group, as the files the
// uninstaller trusts are created with, and with the rights of another kind
// of object (a mutex): each entry as asked, none more, still protected.
TEST(PrivateFolder, DescriptorWithUsersEntryAndOtherRights) {
    struct Case {
        DWORD usersAccess;
        DWORD fullAccess;
    } cases[] = {{kUsersReadAccess, FILE_ALL_ACCESS}, {0, MUTEX_ALL_ACCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usersAccess);
        AdministratorsOnlySecurity security(c.usersAccess, c.fullAccess);
        ASSERT_NE(nullptr, security.Attributes()) << security.Error();
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(security.Descriptor(), &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED);
        BOOL present = FALSE, defaulted = TRUE;
        PACL dacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(security.Descriptor(), &present, &dacl, &defaulted));
        ASSERT_TRUE(present && dacl);
        const WELL_KNOWN_SID_TYPE expected[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinBuiltinUsersSid};
        const DWORD masks[] = {c.fullAccess, c.fullAccess, c.usersAccess};
        ASSERT_EQ(c.usersAccess ? 3u : 2u, dacl->AceCount);
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* allowed = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&allowed)));
            EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType) << i;
            EXPECT_EQ(masks[i], allowed->Mask) << i;
            BYTE sid[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof(sid);
            ASSERT_TRUE(CreateWellKnownSid(expected[i], nullptr, sid, &size));
            EXPECT_TRUE(EqualSid(&allowed->SidStart, sid)) << i;
        }
    }
}

// Two draws from the system's random source differ (16 bytes each: equal
// draws would be a broken source, not chance).
TEST(PrivateFolder, SystemRandomBytes) {
    unsigned char a[16] = {}, b[16] = {}, zero[16] = {};
    ASSERT_TRUE(SystemRandomBytes(a, sizeof(a)));
    ASSERT_TRUE(SystemRandomBytes(b, sizeof(b)));
    EXPECT_NE(0, memcmp(a, b, sizeof(a)));
    EXPECT_NE(0, memcmp(a, zero, sizeof(a)));
}

}  // namespace
