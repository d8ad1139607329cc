#pragma once
// Why a port did not open, as facts gathered from the system; each program words them itself.

#include <string>

#include "serial/serial_port.h"

// What is known about a failed open, gathered from the system once.
struct OpenFailureFacts {
    unsigned comNumber = 0;  // 0 when no entry of the port list was selected, or a device was named
    OpenFailure failure = OpenFailure::Other;
    std::string device;  // the device tried; empty when COM n maps to none
    bool deviceExists = false;
    std::string group;  // group owning the device, for permission failures
    std::string user;   // the user this program runs as
};

// Looks up the owner group of the device and the current user.
OpenFailureFacts GatherOpenFailureFacts(unsigned comNumber, OpenFailure failure, const std::string& device);
