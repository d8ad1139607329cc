#pragma once
// The main window as a recorder behind g_pConfigDlg, with every record cleared and no request
// pending, as after the main window's initialisation.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "link/frame.h"
#include "link/link_engine.h"
#include "params/device_params.h"
#include "params/run_params.h"
#include "window/headless_window.h"
#include "window/resource.h"

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pConfigDlg = &form;
        ResetDeviceParams();
        g_linkState.requestFlags = 0;
        // The list sizes of the main window's template.
        form.SetComboCount(IDC_RECORD_MODE, 4);
        form.SetComboCount(IDC_IP_MODE, 2);
    }
    void TearDown() override { g_pConfigDlg = nullptr; }

    // What RunParams would send now: every field of the record, in wire order.
    static std::vector<uint8_t> RunData() {
        std::array<uint8_t, RUN_WRITE_DATA_SIZE> data{};
        size_t size = BuildWriteRunData(data.data());
        return {data.begin(), data.begin() + static_cast<long>(size)};
    }

    static uint32_t Requests() { return g_linkState.requestFlags.load(); }

    win::HeadlessWindow form;
};
