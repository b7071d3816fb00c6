// Keeps the system's pending rename list (the Session Manager's
// PendingFileRenameOperations) as it was before a test that registers
// renames or deletions for the next restart, and puts it back afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

class PendingRenamesKept {
public:
    PendingRenamesKept() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExW(key, kPendingValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.assign(size, '\0');
            had_ = RegQueryValueExW(key, kPendingValue, nullptr, &type_, reinterpret_cast<BYTE*>(&data_[0]), &size) ==
                   ERROR_SUCCESS;
            data_.resize(size);
        }
        RegCloseKey(key);
    }
    ~PendingRenamesKept() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (had_) {
            RegSetValueExW(key, kPendingValue, 0, type_, reinterpret_cast<const BYTE*>(data_.data()),
                           static_cast<DWORD>(data_.size()));
        } else {
            RegDeleteValueW(key, kPendingValue);
        }
        RegCloseKey(key);
    }
    PendingRenamesKept(const PendingRenamesKept&) = delete;
    PendingRenamesKept& operator=(const PendingRenamesKept&) = delete;

private:
    static constexpr const wchar_t* kSessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    static constexpr const wchar_t* kPendingValue = L"PendingFileRenameOperations";

    bool had_ = false;
    DWORD type_ = REG_MULTI_SZ;
    std::string data_;
};

}  // namespace testsupport
