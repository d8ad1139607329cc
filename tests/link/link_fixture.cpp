#include "tests/link/link_fixture.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr uint8_t kComNumber = 3;
constexpr auto kDeadline = std::chrono::seconds(5);

std::mutex g_dispatchMutex;
std::vector<Bytes> g_dispatched;

}  // namespace

Bytes ReplyFrame(const Bytes& data, uint8_t control) {
    Bytes frame(data.size() + FRAME_OVERHEAD);
    frame.resize(EncodeFrame(control, data.data(), static_cast<uint8_t>(data.size()), frame.data()));
    return frame;
}

void RecordDispatch(LinkState& state) {
    size_t size = state.rxBuffer[FRAME_LENGTH_OFFSET] + FRAME_OVERHEAD;
    std::lock_guard lock(g_dispatchMutex);
    g_dispatched.emplace_back(state.rxBuffer, state.rxBuffer + size);
}

std::vector<Bytes> Dispatched() {
    std::lock_guard lock(g_dispatchMutex);
    return g_dispatched;
}

void ClearDispatched() {
    std::lock_guard lock(g_dispatchMutex);
    g_dispatched.clear();
}

void LinkFixture::SetUp() {
    LinkReset();
    ClearDispatched();
    g_linkPeers = LinkPeers{};
    g_linkPeers.dispatch = RecordDispatch;
    g_pConfigDlg = &m_window;

    m_pty = std::make_unique<testing_support::PtyPair>();
    // Opened before the port takes the line for itself.
    m_probe = ::open(m_pty->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(m_probe, 0);
    std::string variable = "QUORVANE_COM" + std::to_string(kComNumber);
    ::setenv(variable.c_str(), m_pty->SlavePath().c_str(), 1);
    m_port.SetParams(kComNumber, 8, 0, 0, 4800);
    ASSERT_TRUE(m_port.Open());
}

void LinkFixture::TearDown() {
    LinkWorkerStop();
    m_port.Close();
    if (m_probe >= 0) {
        ::close(m_probe);
    }
    g_pConfigDlg = nullptr;
    g_linkPeers = LinkPeers{};
}

size_t LinkFixture::Waiting() const {
    int waiting = 0;
    if (::ioctl(m_probe, FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<size_t>(waiting);
}

void LinkFixture::Send(const Bytes& bytes) {
    size_t target = Waiting() + bytes.size();
    m_pty->Write(bytes);
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (Waiting() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Waiting(), target) << "bytes did not reach the port";
}

void LinkFixture::Drain() {
    // Every receive step takes at least one waiting byte, so this ends.
    while (Waiting() > 0) {
        LinkStep(2, &m_port);
    }
}

Bytes LinkFixture::Sent(size_t count) {
    return m_pty->ReadExactly(count, std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
}
