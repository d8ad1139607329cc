// Saving a profile on Windows: with the password, the file's access list admits its owner alone
// (protected, so the folder's entries do not reach it), and the old file is replaced by a rename.
// Before windows.h: its WM_USER macro would clash with the window layer's own constant.
#include "params/profile.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using profile::Profile;

struct AccessList {
    bool read = false;
    bool isProtected = false;
    std::vector<std::vector<unsigned char>> allowedSids;  // in order
    std::vector<ACCESS_MASK> masks;
    int otherAces = 0;
    std::string text;  // as SDDL, for the failure messages
};

AccessList ReadAccessList(const std::filesystem::path& file) {
    AccessList result;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return result;
    }
    result.read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ++result.otherAces;
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        auto* bytes = static_cast<unsigned char*>(sid);
        result.allowedSids.emplace_back(bytes, bytes + GetLengthSid(sid));
        result.masks.push_back(allowed->Mask);
    }
    char* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                             DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result.text = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

std::vector<unsigned char> CurrentUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    auto* bytes = static_cast<unsigned char*>(sid);
    return {bytes, bytes + GetLengthSid(sid)};
}

class ProfileSaveWin32 : public testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("qv-profile-win32-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    size_t Entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }

    std::filesystem::path m_dir;
};

// Wine keeps no access list of its own for a file: it derives one from the Unix mode (owner-only
// there, since Wine makes the file 0600 from the list it is given), always adds SYSTEM, and never
// reports the list as protected. Under Wine the test checks what that mapping can show.
bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::vector<unsigned char> SystemSid() {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    CreateWellKnownSid(WinLocalSystemSid, nullptr, sid.data(), &size);
    sid.resize(size);
    return sid;
}

// Entries for anyone but the user (and, under Wine, SYSTEM).
int Others(const AccessList& list) {
    int others = list.otherAces;
    for (const auto& sid : list.allowedSids) {
        others += sid != CurrentUserSid() && !(UnderWine() && sid == SystemSid());
    }
    return others;
}

TEST_F(ProfileSaveWin32, APasswordGivesTheFileAnAccessListForItsOwnerOnly) {
    const auto file = m_dir / "line.toml";
    std::ofstream(file) << "old";
    Profile p;
    p.values["network.password"] = std::string("s3cret");
    std::string error;
    ASSERT_TRUE(profile::WriteProfileFile(file.string(), p, error)) << error;
    EXPECT_EQ(Entries(), 1u);  // no temporary left behind
    EXPECT_EQ(profile::ParseProfile(profile::FormatProfile(p), "p.toml").profile->values,
              profile::ReadProfileFile(file.string()).profile->values);

    const AccessList secret = ReadAccessList(file);
    ASSERT_TRUE(secret.read) << "the access list could not be read back";
    EXPECT_EQ(Others(secret), 0) << secret.text;
    bool userHasAll = false;
    for (size_t i = 0; i < secret.allowedSids.size(); ++i) {
        userHasAll |= secret.allowedSids[i] == CurrentUserSid() &&
                      (secret.masks[i] & FILE_ALL_ACCESS) == static_cast<ACCESS_MASK>(FILE_ALL_ACCESS);
    }
    EXPECT_TRUE(userHasAll) << secret.text;
    if (!UnderWine()) {
        EXPECT_TRUE(secret.isProtected) << secret.text;
        EXPECT_EQ(secret.allowedSids.size(), 1u) << secret.text;
    }

    // Saved again without the password, the file is an ordinary one of the folder, which admits
    // others too (the administrators on Windows, everyone's reading under Wine's 0644).
    ASSERT_TRUE(profile::WriteProfileFile(file.string(), Profile{}, error)) << error;
    const AccessList plain = ReadAccessList(file);
    ASSERT_TRUE(plain.read);
    EXPECT_FALSE(plain.isProtected) << plain.text;
    EXPECT_GT(Others(plain), 0) << plain.text;
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
