#pragma once
// Texts that help the technician find the terminal's port: the details under "串口打开失败"
// and the tooltip of each entry of the port list. Building the texts needs no window.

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

// Why the port did not open and what to do about it, in the operator's words.
std::string OpenFailureDetails(const OpenFailureFacts& facts);

// Tooltip of list entry "COM n": the device it maps to, or that none does.
std::string ComToolTip(unsigned comNumber, const std::string& device);
