#pragma once
// The main window as a recorder, a link and the terminal's records, every record cleared and no
// request pending, as after the main window's initialisation.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "link/frame.h"
#include "link/link_engine.h"
#include "params/run_params.h"
#include "params/terminal_params.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list sizes of the main window's template.
        form.SetComboCount(IDC_RECORD_MODE, 4);
        form.SetComboCount(IDC_IP_MODE, 2);
    }
    // What RunParams would send now: every field of the record, in wire order.
    std::vector<uint8_t> RunData() {
        std::array<uint8_t, RUN_WRITE_DATA_SIZE> data{};
        size_t size = BuildWriteRunData(terminal, data.data());
        return {data.begin(), data.begin() + static_cast<long>(size)};
    }

    uint32_t Requests() { return link.Requests(); }

    win::HeadlessWindow form;
    Link link;
    TerminalParams terminal;
};
