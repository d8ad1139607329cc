// The receive side on an arbitrary byte stream: cut into chunks of arbitrary sizes with
// arbitrary silences between them, through a Link's assembler and DispatchReply to the console's
// reply handling, with the main window a headless one whose boxes, posted messages and timers are
// only recorded. The clock is the
// target's own, so silences cost no time.
//
// Whatever came before, after a silence the next good reply is found: the stream ends with a
// pause past the stall limit and a good reply, which must be the last frame dispatched.

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "console/console_replies.h"
#include "console/device_params.h"
#include "fuzz/fuzz_check.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "link/reply.h"
#include "params/terminal_params.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

namespace {

// The console's reply handling, noting the last good frame it was handed. The link's judgement of
// it must be the one its bytes and the code awaited give.
class RecordingReplies : public ConsoleReplies {
public:
    RecordingReplies(Link& link, win::Window& window, TerminalParams& terminal,
                     std::atomic<bool>& runParamsRead)
        : ConsoleReplies(link, window, terminal, runParamsRead), m_link(link) {}

    void OnFrame(const uint8_t* frame, size_t size, const FrameJudgement& judgement) override {
        lastFrame.assign(frame, frame + size);
        const FrameJudgement again = JudgeFrame(frame, size, m_link.Awaited());
        FUZZ_CHECK(again.verdict == judgement.verdict);
        FUZZ_CHECK(again.event.outcome == judgement.event.outcome);
        FUZZ_CHECK(again.event.payload == judgement.event.payload);
        ConsoleReplies::OnFrame(frame, size, judgement);
    }

    std::vector<uint8_t> lastFrame;

private:
    Link& m_link;
};

void CheckAssembler(Link& link) {
    const Link::AssemblerProgress progress = link.Assembler();
    FUZZ_CHECK(progress.expected >= 1);
    FUZZ_CHECK(progress.held + progress.expected <= FRAME_MAX_SIZE);
}

// A pause on the line: the worker's reads find nothing, and the last of them looks for a stall.
void Silence(Link& link, LinkClock::time_point& now, std::chrono::milliseconds span) {
    now += span;
    link.GiveUpStalledFrame(now);
    CheckAssembler(link);
}

std::vector<uint8_t> Frame(std::vector<uint8_t> data) {
    std::vector<uint8_t> frame(data.size() + FRAME_OVERHEAD);
    frame.resize(EncodeFrame(0x80, data.data(), static_cast<uint8_t>(data.size()), frame.data()));
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    win::HeadlessWindow window;
    window.SetComboCount(IDC_RECORD_MODE, 4);
    window.SetComboCount(IDC_IP_MODE, 2);
    Link link;
    TerminalParams terminal;
    std::atomic<bool> runParamsRead{false};
    RecordingReplies replies(link, window, terminal, runParamsRead);
    ResetDeviceParams(terminal);
    // A request may be out, awaiting its reply: the link builds it as the worker would.
    const auto row = input.ConsumeIntegralInRange<size_t>(0, std::size(kCommandTable));
    if (row < std::size(kCommandTable)) {
        link.LinkRequest(kCommandTable[row].requestBit);
        link.BuildRequest();
    }
    LinkClock::time_point now{std::chrono::hours(1)};

    while (input.remaining_bytes() > 0) {
        const auto chunkSize = input.ConsumeIntegralInRange<size_t>(1, 300);
        const auto silence = std::chrono::milliseconds(input.ConsumeIntegralInRange<unsigned>(0, 1000));
        const std::vector<uint8_t> chunk = input.ConsumeBytes<uint8_t>(chunkSize);
        link.FeedAssembler(chunk.data(), chunk.size(), now);
        CheckAssembler(link);
        if (silence.count() > 0) {
            Silence(link, now, silence);
        }
    }

    Silence(link, now, std::chrono::milliseconds(LINK_STALL_MS + 1));
    FUZZ_CHECK(link.Assembler().held == 0);
    const std::vector<uint8_t> reply = Frame({CMD_0F, DATA_TAG});
    link.FeedAssembler(reply.data(), reply.size(), now);
    FUZZ_CHECK(replies.lastFrame == reply);
    FUZZ_CHECK(link.Assembler().held == 0);
    return 0;
}
