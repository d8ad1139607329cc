// The receive side on an arbitrary byte stream: cut into chunks of arbitrary sizes with
// arbitrary silences between them, through the assembler and DispatchReply, with the main window
// a headless one whose boxes, posted messages and timers are only recorded. The clock is the
// target's own, so silences cost no time.
//
// Whatever came before, after a silence the next good reply is found: the stream ends with a
// pause past the stall limit and a good reply, which must be the last frame dispatched.

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "link/reply.h"
#include "params/device_params.h"
#include "params/session.h"
#include "window/headless_window.h"
#include "window/resource.h"

namespace {

std::atomic<bool> g_runParamsRead{false};
std::vector<uint8_t> g_lastDispatched;

void RecordingDispatch(LinkState& state) {
    g_lastDispatched.assign(state.rxBuffer,
                            state.rxBuffer + state.rxBuffer[FRAME_LENGTH_OFFSET] + FRAME_OVERHEAD);
    DispatchReply(state);
}

void CheckAssembler() {
    const LinkState& s = g_linkState;
    FUZZ_CHECK(s.rxExpected >= 1);
    FUZZ_CHECK(s.rxPos == s.rxBuffer + s.rxCount);
    FUZZ_CHECK(s.rxCount + s.rxExpected <= sizeof s.rxBuffer);
}

// A pause on the line: the worker's reads find nothing, and the last of them looks for a stall.
void Silence(LinkClock::time_point& now, std::chrono::milliseconds span) {
    now += span;
    GiveUpStalledFrame(now);
    CheckAssembler();
}

std::vector<uint8_t> Frame(std::vector<uint8_t> data) {
    std::vector<uint8_t> frame(data.size() + FRAME_OVERHEAD);
    frame.resize(EncodeFrame(0x80, data.data(), static_cast<uint8_t>(data.size()), frame.data()));
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WireLinkPeers(g_runParamsRead);
    g_linkPeers.dispatch = RecordingDispatch;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    win::HeadlessWindow window;
    window.SetComboCount(IDC_RECORD_MODE, 4);
    window.SetComboCount(IDC_IP_MODE, 2);
    g_pConfigDlg = &window;
    LinkReset();
    ResetDeviceParams();
    g_linkState.pendingCode = input.ConsumeIntegralInRange<uint32_t>(0, PEND_READ_NET);
    LinkClock::time_point now{std::chrono::hours(1)};

    while (input.remaining_bytes() > 0) {
        const auto chunkSize = input.ConsumeIntegralInRange<size_t>(1, 300);
        const auto silence = std::chrono::milliseconds(input.ConsumeIntegralInRange<unsigned>(0, 1000));
        const std::vector<uint8_t> chunk = input.ConsumeBytes<uint8_t>(chunkSize);
        FeedAssembler(chunk.data(), chunk.size(), now);
        CheckAssembler();
        if (silence.count() > 0) {
            Silence(now, silence);
        }
    }

    Silence(now, std::chrono::milliseconds(LINK_STALL_MS + 1));
    FUZZ_CHECK(g_linkState.rxCount == 0);
    const std::vector<uint8_t> reply = Frame({CMD_0F, DATA_TAG});
    FeedAssembler(reply.data(), reply.size(), now);
    FUZZ_CHECK(g_lastDispatched == reply);
    FUZZ_CHECK(g_linkState.rxCount == 0);
    g_lastDispatched.clear();
    g_pConfigDlg = nullptr;
    return 0;
}
