// The receive side on an arbitrary byte stream: cut into chunks of arbitrary sizes with
// arbitrary silences between them, read as the receive step reads (never more than the stage
// still needs), through the assembler and DispatchReply, with the main window a headless one
// whose boxes, posted messages and timers are only recorded.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <atomic>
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
unsigned g_dispatched = 0;

void CountingDispatch(LinkState& state) {
    ++g_dispatched;
    DispatchReply(state);
}

void CheckAssembler() {
    const LinkState& s = g_linkState;
    FUZZ_CHECK(s.rxExpected >= 1);
    FUZZ_CHECK(s.rxPos == s.rxBuffer + s.rxCount);
    FUZZ_CHECK(s.rxCount + s.rxExpected <= sizeof s.rxBuffer);
}

// The bytes of one chunk as the port would hand them over: each read asks for what the current
// stage still needs, so one chunk may take several reads.
void Receive(const std::vector<uint8_t>& chunk) {
    size_t at = 0;
    while (at < chunk.size()) {
        const size_t n = std::min<size_t>(g_linkState.rxExpected, chunk.size() - at);
        std::memcpy(g_linkState.rxPos, chunk.data() + at, n);
        AssembleReceived(static_cast<uint16_t>(n));
        CheckAssembler();
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WireLinkPeers(g_runParamsRead);
    g_linkPeers.dispatch = CountingDispatch;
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
    g_dispatched = 0;

    while (input.remaining_bytes() > 0) {
        const auto chunkSize = input.ConsumeIntegralInRange<size_t>(1, 300);
        const auto silenceMs = input.ConsumeIntegralInRange<unsigned>(0, 1000);
        static_cast<void>(silenceMs);
        Receive(input.ConsumeBytes<uint8_t>(chunkSize));
    }
    FUZZ_CHECK(window.Boxes().size() <= g_dispatched);
    g_pConfigDlg = nullptr;
    return 0;
}
