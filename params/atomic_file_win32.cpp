#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "params/atomic_file.h"
#include "params/check_messages.h"
#include "window/win32_text.h"

using win32_text::Narrow;
using win32_text::SystemMessage;
using win32_text::Widen;

namespace {

// A security descriptor whose access list admits the user this program runs as, and nobody else:
// protected, so the folder's inheritable entries (other users, groups) do not reach the file.
class OwnerOnly {
public:
    bool Build() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return false;
        }
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool got = size > 0 && GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        CloseHandle(token);
        if (!got) {
            return false;
        }
        PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto* acl = reinterpret_cast<ACL*>(m_acl.data());
        return InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION) &&
               AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
               InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }

    SECURITY_ATTRIBUTES* Attributes() {
        m_attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &m_descriptor, FALSE};
        return &m_attributes;
    }

private:
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
};

// A new temporary file in `folder`, created by this call (never an existing one, whose access list
// the security attributes would not change). INVALID_HANDLE_VALUE with GetLastError() on failure.
HANDLE CreateTemporary(const std::wstring& folder, SECURITY_ATTRIBUTES* security, std::wstring& name) {
    // GetTempFileName makes a name of the number's low 16 bits, and creates no file unless it is 0.
    UINT unique = static_cast<UINT>(GetTickCount() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 1000; ++attempt, ++unique) {
        if ((unique & 0xFFFF) == 0) {
            ++unique;
        }
        wchar_t temporary[MAX_PATH + 1] = {};
        if (!GetTempFileNameW(folder.c_str(), L"qv", unique, temporary)) {
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file =
            CreateFileW(temporary, GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            name = temporary;
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// `secret`: the temporary file is created with an owner-only access list, which the rename keeps;
// otherwise it takes the folder's inheritable entries, as any new file there would.
bool ReplaceFileContents(const std::string& path, const std::string& text, bool secret, std::string& error) {
    const std::wstring target = Widen(path);
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
    OwnerOnly ownerOnly;
    if (secret && !ownerOnly.Build()) {
        const std::string reason = SystemMessage(GetLastError());
        error = SayCheck(check_msg::kCannotWriteOwnerOnly, {path, reason});
        return false;
    }
    std::wstring temporary;
    HANDLE file = CreateTemporary(folder, secret ? ownerOnly.Attributes() : nullptr, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        const std::string reason = SystemMessage(GetLastError());
        error = SayCheck(check_msg::kCannotCreateIn, {Narrow(folder), reason});
        return false;
    }
    bool written = true;
    for (size_t done = 0; written && done < text.size();) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        written = WriteFile(file, text.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    written = written && FlushFileBuffers(file);
    DWORD failure = written ? 0 : GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
        failure = GetLastError();
    }
    if (written &&
        MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (written) {
        failure = GetLastError();
    }
    DeleteFileW(temporary.c_str());
    const std::string reason = SystemMessage(failure);
    error = SayCheck(check_msg::kCannotWrite, {path, reason});
    return false;
}
