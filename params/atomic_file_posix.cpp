/*
 * Replaces a file whole by writing the text to a hidden temporary file in the target's folder,
 * made by mkstemp, and then renaming it over the target. Permissions are widened to 0644 less the
 * umask unless the file is secret. The data is flushed with fsync before the rename. Any failure
 * unlinks the temporary file and reports through SayCheck.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "params/atomic_file.h"
#include "params/check_messages.h"

namespace {

// The mask can only be read by setting it, so the second call restores it at once.
mode_t Umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write is treated as failure, since retrying it could loop forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& text, bool secret, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The same folder keeps the rename on one filesystem, where it replaces the target in one
    // step.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file 0600, so a password is never readable by others, not even briefly.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        error = SayCheck(check_msg::kCannotCreateIn, {folder.string(), reason});
        return false;
    }
    // Short-circuiting skips fchmod for a secret file, so it stays 0600; with umask 022 any other
    // file becomes 0644.
    const bool written = (secret || fchmod(fd, 0644 & ~Umask()) == 0) && WriteAll(fd, text) && fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    const int failure = !written ? writeError : errno;
    ::unlink(temporary.c_str());
    const std::string reason = std::strerror(failure);
    error = SayCheck(check_msg::kCannotWrite, {path, reason});
    return false;
}
