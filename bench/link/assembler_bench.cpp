// The frame assembler fed straight from memory: valid replies of 14 to 192 bytes with noise
// between them, in chunks of random size, as the port would hand them over cycle by cycle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "link/link_engine.h"

namespace {

constexpr double kLineBytesPerSecond = 480.0;  // 4800 baud, 10 bits a byte

// Counts the frames the assembler hands on.
class Counter : public LinkObserver {
public:
    void OnFrame(const uint8_t*, size_t, const FrameJudgement&) override { ++frames; }
    void OnReply(const ReplyEvent&) override {}

    size_t frames = 0;
};

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> chunks;
    size_t frames = 0;
};

Stream MakeStream() {
    std::mt19937 random(2024);
    Stream stream;
    uint8_t frame[FRAME_MAX_SIZE];
    uint8_t data[255];
    for (int i = 0; i < 400; ++i) {
        // L from 2 to 180: the request-sized and parameter-sized replies.
        uint8_t length = static_cast<uint8_t>(2 + random() % 179);
        for (size_t k = 0; k < length; ++k) {
            data[k] = static_cast<uint8_t>(random());
        }
        data[0] = CMD_READ_NET;
        data[1] = DATA_TAG;
        size_t size = EncodeFrame(CTRL_REQUEST, data, length, frame);
        stream.bytes.insert(stream.bytes.end(), frame, frame + size);
        ++stream.frames;
        // Noise never holds 0x68, so it cannot swallow the frame that follows.
        for (size_t noise = random() % 8; noise > 0; --noise) {
            uint8_t byte = static_cast<uint8_t>(random());
            stream.bytes.push_back(byte == FRAME_START ? 0x00 : byte);
        }
    }
    for (size_t at = 0; at < stream.bytes.size();) {
        size_t chunk = std::min<size_t>(1 + random() % 48, stream.bytes.size() - at);
        stream.chunks.push_back(chunk);
        at += chunk;
    }
    return stream;
}

void BM_AssembleReplies(benchmark::State& state) {
    const Stream stream = MakeStream();
    Link link;
    Counter counter;
    link.SetObserver(&counter);
    auto start = std::chrono::steady_clock::now();
    const LinkClock::time_point now = LinkClock::now();
    for (auto _ : state) {
        const uint8_t* at = stream.bytes.data();
        for (size_t chunk : stream.chunks) {
            link.FeedAssembler(at, chunk, now);
            at += chunk;
        }
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (counter.frames != stream.frames * state.iterations()) {
        state.SkipWithError("the assembler lost frames");
    }
    double bytes = static_cast<double>(stream.bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(stream.bytes.size()) * state.iterations());
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(stream.frames), benchmark::Counter::kIsIterationInvariantRate);
    // How many 4800-baud lines one assembler could keep up with.
    double bytesPerSecond = bytes * static_cast<double>(state.iterations()) / elapsed.count();
    state.counters["x_line_rate"] = bytesPerSecond / kLineBytesPerSecond;
}

BENCHMARK(BM_AssembleReplies);

}  // namespace

BENCHMARK_MAIN();
