#pragma once
// What one terminal's client keeps of its parameters: the console holds one, a batch run one per
// terminal. The reply handling and the payload builders of its Link are given it.
//
// Threads: the window thread stores RunParams (button 1041) while the link worker reads it to build
// the download, so runParamsMutex guards it; it is never held across a window call. NetParams is
// the worker's alone.

#include <mutex>

#include "params/net_params.h"
#include "params/run_params.h"

struct TerminalParams {
    RunParamsRecord RunParams{};
    NetParamsRecord NetParams{};
    std::mutex runParamsMutex;
};
