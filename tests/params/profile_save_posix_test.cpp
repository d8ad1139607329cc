// Saving a profile on POSIX: the file's mode follows the password, and the old file is replaced
// by a rename.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "params/profile.h"

namespace {

using profile::Profile;

class ProfileSavePosix : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("qv-profile-posix-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    static unsigned Mode(const std::filesystem::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    size_t Entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }

    std::filesystem::path m_dir;
};

TEST_F(ProfileSavePosix, APasswordMakesTheFileOwnerOnlyEvenOverAnOldReadableFile) {
    const auto file = m_dir / "line.toml";
    std::ofstream(file) << "old";
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    const ino_t oldInode = [&] {
        struct stat st {};
        stat(file.c_str(), &st);
        return st.st_ino;
    }();
    Profile p;
    p.values["network.password"] = std::string("s3cret");
    std::string error;
    ASSERT_TRUE(profile::WriteProfileFile(file.string(), p, error)) << error;
    EXPECT_EQ(Mode(file), 0600u);
    struct stat st {};
    stat(file.c_str(), &st);
    EXPECT_NE(st.st_ino, oldInode);  // replaced by a rename, not rewritten in place
    EXPECT_EQ(Entries(), 1u);        // no temporary left behind
    EXPECT_EQ(profile::ParseProfile(profile::FormatProfile(p), "p.toml").profile->values,
              profile::ReadProfileFile(file.string()).profile->values);

    // Saved again without the password, it is readable as any profile.
    const mode_t mask = umask(022);
    ASSERT_TRUE(profile::WriteProfileFile(file.string(), Profile{}, error)) << error;
    umask(mask);
    EXPECT_EQ(Mode(file), 0644u);
}

}  // namespace
