#include "params/file_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

FileText ReadFileText(const std::string& path, uint64_t ceiling) {
    FileText result;
    // The path is UTF-8, which a narrow path is not on Windows.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (std::filesystem::is_directory(status)) {
        result.fault = FileTextFault::IsDirectory;
        return result;
    }
    if (std::filesystem::is_regular_file(status)) {
        const uintmax_t size = std::filesystem::file_size(file, error);
        if (!error && size > ceiling) {
            result.fault = FileTextFault::TooLarge;
            result.size = size;
            return result;
        }
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.fault = FileTextFault::Unreadable;
        return result;
    }
    // In blocks up to one past the ceiling: a file that grew since its size was taken, a pipe or a
    // device is refused as soon as it passes, not once its end comes.
    char block[16384];
    while (in) {
        const uint64_t room = ceiling + 1 - result.text.size();
        in.read(block, static_cast<std::streamsize>(std::min<uint64_t>(sizeof block, room)));
        result.text.append(block, static_cast<size_t>(in.gcount()));
        if (result.text.size() > ceiling) {
            result.fault = FileTextFault::TooLarge;
            result.text.clear();
            return result;
        }
    }
    if (in.bad()) {
        result.fault = FileTextFault::Unreadable;
        result.text.clear();
    }
    return result;
}
