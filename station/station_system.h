#pragma once
// The few calls the station needs of its system, per OS.

#include <cstdio>
#include <string>

namespace cli {

// This computer's name, and this process's number: together a running station's name.
std::string HostName();
unsigned long ProcessId();

// Flushes `file` and waits until the system has it on disk.
bool SyncFile(std::FILE* file);

}  // namespace cli
