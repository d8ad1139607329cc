#include "runner/output_paths.h"

#include <filesystem>

#include "messages/messages.h"
#include "params/atomic_file.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

// As the kernel's own limit on links followed in one path lookup.
constexpr int kMostLinks = 40;

// The path with every symbolic link of its last part followed, even one that names a file not
// yet there (the link is then written through, creating that file); nullopt for a loop.
std::optional<fs::path> FollowLinks(fs::path path) {
    std::error_code ec;
    for (int i = 0; i < kMostLinks; ++i) {
        if (!fs::is_symlink(fs::symlink_status(path, ec))) {
            return path;
        }
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) {
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

// Paths are UTF-8 throughout the tool; a plain std::string would be read in the ANSI code page on
// Windows.
fs::path PathOfUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8OfPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string FolderOf(const fs::path& file) {
    return file.has_parent_path() ? Utf8OfPath(file.parent_path()) : std::string(".");
}

}  // namespace

std::optional<OutputTarget> CheckOutputPath(const std::string& path, std::string& problem) {
    const std::optional<fs::path> file = FollowLinks(PathOfUtf8(path));
    if (!file) {
        problem = Say(msg::kLinkLoop, {path});
        return std::nullopt;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(*file, ec);
    switch (status.type()) {
        case fs::file_type::regular:
            if (!MayWrite(Utf8OfPath(*file))) {
                problem = Say(msg::kNotWritable, {path});
                return std::nullopt;
            }
            break;
        case fs::file_type::not_found:
            break;
        case fs::file_type::directory:
            problem = Say(msg::kIsFolder, {path});
            return std::nullopt;
        case fs::file_type::character:
        case fs::file_type::block:
            problem = Say(msg::kIsDevice, {path});
            return std::nullopt;
        case fs::file_type::fifo:
            problem = Say(msg::kIsFifo, {path});
            return std::nullopt;
        default:
            problem = Say(msg::kNotRegular, {path});
            return std::nullopt;
    }
    // A new file is made in the folder, and a report or profile replaces its target by renaming a
    // file made beside it, so the folder must take new files in either case.
    const std::string folder = FolderOf(*file);
    const fs::file_status folderStatus = fs::status(PathOfUtf8(folder), ec);
    if (folderStatus.type() == fs::file_type::not_found) {
        problem = Say(msg::kFolderMissing, {path, folder});
        return std::nullopt;
    }
    if (folderStatus.type() != fs::file_type::directory) {
        problem = Say(msg::kNotAFolder, {path, folder});
        return std::nullopt;
    }
    if (!MayWrite(folder)) {
        problem = Say(msg::kFolderNotWritable, {path, folder});
        return std::nullopt;
    }
    return OutputTarget{path, Utf8OfPath(*file)};
}

bool WriteOutput(const OutputTarget& target, const std::string& text, bool secret, std::string& error) {
    if (ReplaceFileContents(target.file, text, secret, error)) {
        return true;
    }
    // The writer names the file it wrote; a symbolic link given for it is named too.
    if (target.given != target.file) {
        error = target.given + ": " + error;
    }
    return false;
}

bool CheckOutputs(const std::vector<std::string>& paths, std::vector<OutputTarget>& targets,
                  const std::function<void(const std::string& problem)>& complain) {
    bool good = true;
    for (const std::string& path : paths) {
        std::string problem;
        if (std::optional<OutputTarget> target = CheckOutputPath(path, problem)) {
            targets.push_back(*target);
        } else {
            complain(problem);
            good = false;
        }
    }
    return good;
}

}  // namespace cli
