/*
 * Starts copies of the running program as children with standard output on a pipe, gathers that
 * output into lines, signals the children and reaps them. SpawnSelf finds its own executable
 * through /proc/self/exe and puts each child in a process group of its own with SIGINT at its
 * default action. ReadLines polls the pipes of children not yet ended once, reads what one call
 * brings and keeps any unfinished line in `pending`. ReapChild comes after a pipe ended or a kill,
 * and closes the read end.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/launcher.h"
#include "cli/messages.h"

extern char** environ;

namespace cli {

std::optional<ChildProcess> SpawnSelf(const std::vector<std::string>& args, std::string& error) {
    char self[4096];
    // readlink writes no terminator; reading at most one byte less than the buffer leaves room for
    // it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = Say(msg::kNoProgram, {std::strerror(errno)});
        return std::nullopt;
    }
    self[length] = '\0';
    int pipeEnds[2];
    // Both ends are close-on-exec; the dup2 onto standard output makes a copy without that flag,
    // so the child keeps the write end only as its standard output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = Say(msg::kNoPipe, {std::strerror(errno)});
        return std::nullopt;
    }
    std::vector<std::string> all{self};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of `all`, which must stay alive and unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 with POSIX_SPAWN_SETPGROUP makes the child's group id equal to its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The parent handles SIGINT; the child starts with the default action and installs its own.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (rc != 0) {
        ::close(pipeEnds[0]);
        error = Say(msg::kNoChild, {std::strerror(rc)});
        return std::nullopt;
    }
    ChildProcess child;
    child.pid = pid;
    child.output = pipeEnds[0];
    return child;
}

std::vector<std::vector<std::string>> ReadLines(std::vector<ChildProcess*>& children,
                                                std::chrono::milliseconds timeout) {
    std::vector<std::vector<std::string>> lines(children.size());
    std::vector<pollfd> fds;
    std::vector<size_t> owner;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->ended) {
            fds.push_back(pollfd{children[i]->output, POLLIN, 0});
            owner.push_back(i);
        }
    }
    if (fds.empty()) {
        return lines;
    }
    // Waits once; a timeout or a failed poll, such as one cut short by a signal, returns empty
    // lines and the caller simply calls again.
    if (poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) {
        return lines;
    }
    for (size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents == 0) {
            continue;
        }
        ChildProcess& child = *children[owner[k]];
        char buffer[4096];
        // At most one read of 4096 bytes per ready pipe per call; a hung-up pipe reads 0 bytes and
        // is marked ended.
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            child.ended = true;
            continue;
        }
        child.pending.append(buffer, static_cast<size_t>(n));
        // A partial last line stays in `pending`: "a\nb" gives the line "a" and leaves "b".
        for (size_t end; (end = child.pending.find('\n')) != std::string::npos;) {
            lines[owner[k]].push_back(child.pending.substr(0, end));
            child.pending.erase(0, end + 1);
        }
    }
    return lines;
}

void InterruptChild(const ChildProcess& child) {
    kill(static_cast<pid_t>(child.pid), SIGINT);
}

void KillChild(const ChildProcess& child) {
    kill(static_cast<pid_t>(child.pid), SIGKILL);
}

int ReapChild(ChildProcess& child) {
    int status = 0;
    // Retries only when interrupted; any other failure leaves `status` at 0, which reports exit
    // code 0.
    while (waitpid(static_cast<pid_t>(child.pid), &status, 0) < 0 && errno == EINTR) {
    }
    if (child.output >= 0) {
        ::close(child.output);
        child.output = -1;
    }
    // A child ended by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace cli
