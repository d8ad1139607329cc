#pragma once
// Texts that help the technician find the terminal's port: the details under "串口打开失败"
// and the tooltip of each entry of the port list. Building the texts needs no window.

#include <string>

#include "serial/port_help.h"

// Why the port did not open and what to do about it, in the operator's words.
std::string OpenFailureDetails(const OpenFailureFacts& facts);

// Tooltip of list entry "COM n": the device it maps to, or that none does.
std::string ComToolTip(unsigned comNumber, const std::string& device);
