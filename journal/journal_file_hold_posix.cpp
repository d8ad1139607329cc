#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "journal/journal_file_hold.h"

namespace cli {

namespace {

// Where the running station's id is kept: beside the database, named after its real path, so that a
// symbolic link to the database finds it too (a hard link does not: its readers see a held file
// whose station they cannot name).
std::string IdPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string base = real ? real : path;
    std::free(real);
    return base + ".lock";
}

std::string Why(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// The id file is opened without following a link and only as a plain file of one name, so a link
// planted in its place cannot make the station overwrite another file.
void WriteId(const std::string& path, const std::string& station) {
    const std::string idPath = IdPath(path);
    const int fd =
        open(idPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        throw JournalError(JournalFault::kOpen, Why(idPath, errno));
    }
    struct stat facts {};
    const bool plain = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_nlink == 1;
    const bool written =
        plain && ftruncate(fd, 0) == 0 &&
        pwrite(fd, station.data(), station.size(), 0) == static_cast<ssize_t>(station.size());
    const int error = plain ? errno : EPERM;
    close(fd);
    if (!written) {
        throw JournalError(JournalFault::kOpen, Why(idPath, error));
    }
}

// The id of the station that holds the file now, as it wrote it; empty when it cannot be read.
std::string RunningStation(const std::string& path) {
    const int fd = open(IdPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    char buffer[256];
    const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    close(fd);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

// An exclusive lock on the database file, for a station or a release; a reader only looks whether
// a station holds it, and which.
struct JournalFileHold::Os {
    int fd = -1;

    ~Os() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

JournalFileHold::JournalFileHold(const std::string& path, JournalRole role, const std::string& station)
    : m_os(std::make_unique<Os>()) {
    // A reader or a release must not make a journal out of a mistyped path.
    const int create = role == JournalRole::kStation ? O_CREAT : 0;
    m_os->fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | create, 0644);
    if (m_os->fd < 0 && role == JournalRole::kReader && errno == EACCES) {
        m_os->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    struct stat facts {};
    if (m_os->fd < 0 || fstat(m_os->fd, &facts) != 0) {
        throw JournalError(JournalFault::kOpen, Why(path, errno));
    }
    if (!S_ISREG(facts.st_mode)) {
        throw JournalError(JournalFault::kNotJournal, path);
    }
    if (role == JournalRole::kReader) {
        if (flock(m_os->fd, LOCK_SH | LOCK_NB) != 0) {
            m_holder = RunningStation(path);
            m_heldByUnknown = m_holder.empty();
        } else {
            flock(m_os->fd, LOCK_UN);
        }
        return;
    }
    if (flock(m_os->fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            throw JournalError(JournalFault::kHeld, path);
        }
        throw JournalError(JournalFault::kOpen, Why(path, error));
    }
    if (role == JournalRole::kStation) {
        WriteId(path, station);
        m_holder = station;
    }
}

JournalFileHold::~JournalFileHold() = default;

}  // namespace cli
