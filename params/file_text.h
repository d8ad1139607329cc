#pragma once
// A whole file read as text, with a ceiling on its size: the files the programs take from outside
// (profiles, address tables) are read before anything looks at them, and a hostile or mistaken
// one (a log, a disk image, /dev/zero) must cost neither the memory nor the time of reading it.
//
// Threads: none of its own; any thread.

#include <cstdint>
#include <string>

enum class FileTextFault {
    None,
    IsDirectory,  // a folder opens, and only reading it fails with a message that names no file
    Unreadable,
    TooLarge,  // more than the ceiling; nothing of it is kept
};

struct FileText {
    FileTextFault fault = FileTextFault::None;
    std::string text;
    // With TooLarge: the file's size; 0 when it passed the ceiling while being read (a pipe, a device,
    // a file still growing), whose whole size is not worth learning.
    uint64_t size = 0;
};

// `path` is UTF-8, as the programs take every path. A regular file larger than `ceiling` is refused
// by its size, before it is opened; anything else is read up to one byte past the ceiling.
FileText ReadFileText(const std::string& path, uint64_t ceiling);
