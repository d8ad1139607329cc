// Replies as typed events for a client without a window: only the reply awaited is acted on and
// clears the pending code; every other one is unexpected and leaves what is awaited alone.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "link/commands.h"
#include "link/reply.h"
#include "tests/link/link_fixture.h"

namespace {

class ReplyEventTest : public ::testing::Test, private LinkObserver {
protected:
    void SetUp() override { m_link.SetObserver(this); }

    void Receive(const Bytes& data) {
        Bytes frame = ReplyFrame(data);
        std::memcpy(m_link.State().rxBuffer, frame.data(), frame.size());
        m_link.DispatchReply();
    }

    Link m_link;
    std::vector<ReplyEvent> m_events;

private:
    void OnReply(const ReplyEvent& event) override { m_events.push_back(event); }
};

struct EventCase {
    const char* name;
    uint32_t pendingBefore;
    Bytes data;
    ReplyOutcome outcome;
    uint32_t pendingAfter;
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyEventCaseTest : public ReplyEventTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ReplyEventCaseTest, MatchesTheReplyToWhatIsAwaited) {
    const EventCase& c = GetParam();
    m_link.State().pendingCode = c.pendingBefore;
    Receive(c.data);

    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].command, c.data[0]);
    EXPECT_EQ(m_events[0].outcome, c.outcome);
    EXPECT_EQ(m_events[0].payload, Bytes(c.data.begin() + 2, c.data.end()));
    EXPECT_EQ(m_link.State().pendingCode.load(), c.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReplyEventCaseTest,
    ::testing::Values(
        EventCase{"ReadRunAwaited", PEND_READ_RUN, WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE),
                  ReplyOutcome::Ok, PEND_NONE},
        EventCase{"ReadRunLongerStillGood", PEND_READ_RUN, WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE + 3),
                  ReplyOutcome::Ok, PEND_NONE},
        EventCase{"ReadRunTooShort", PEND_READ_RUN, WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE - 1),
                  ReplyOutcome::Undecodable, PEND_NONE},
        EventCase{"ReadNetTooShort", PEND_READ_NET, WithPayload(CMD_READ_NET, 89), ReplyOutcome::Undecodable,
                  PEND_NONE},
        EventCase{"ReadRunWhileReadNetAwaited", PEND_READ_NET, WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE),
                  ReplyOutcome::Unexpected, PEND_READ_NET},
        EventCase{"WriteRunAckWhileWriteNetAwaited", PEND_WRITE_NET, WithPayload(CMD_WRITE_RUN, 1, 1),
                  ReplyOutcome::Unexpected, PEND_WRITE_NET},
        EventCase{"ReadNetNothingAwaited", PEND_NONE, WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE),
                  ReplyOutcome::Unexpected, PEND_NONE},
        EventCase{"WriteNetAcknowledged", PEND_WRITE_NET, WithPayload(CMD_WRITE_NET, 1, 1), ReplyOutcome::Ok,
                  PEND_NONE},
        EventCase{"WriteRunRefused", PEND_WRITE_RUN, WithPayload(CMD_WRITE_RUN, 1, 0), ReplyOutcome::Refused,
                  PEND_NONE},
        EventCase{"WriteRunWithoutResult", PEND_WRITE_RUN, WithPayload(CMD_WRITE_RUN, 0),
                  ReplyOutcome::Undecodable, PEND_NONE},
        EventCase{"ConnectWithoutMode", PEND_CONNECT, WithPayload(CMD_CONNECT, 1, 1),
                  ReplyOutcome::Undecodable, PEND_NONE},
        // Sent without awaiting a reply: whatever is awaited stays awaited.
        EventCase{"WorkModeWhileReadRunAwaited", PEND_READ_RUN, WithPayload(CMD_WORK_MODE, 1, 0),
                  ReplyOutcome::Ok, PEND_READ_RUN}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

TEST_F(ReplyEventTest, ConnectCarriesReadyAndMode) {
    m_link.State().pendingCode = PEND_CONNECT;
    Receive({CMD_CONNECT, DATA_TAG, 0xFF, 1});
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].outcome, ReplyOutcome::Ok);
    EXPECT_TRUE(m_events[0].ready);
    EXPECT_EQ(m_events[0].mode, 1);
}

TEST_F(ReplyEventTest, ADuplicateReplyIsUnexpectedTheSecondTime) {
    m_link.State().pendingCode = PEND_WRITE_RUN;
    Receive(WithPayload(CMD_WRITE_RUN, 1, 1));
    m_link.State().pendingCode = PEND_WRITE_NET;
    Receive(WithPayload(CMD_WRITE_RUN, 1, 1));
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].outcome, ReplyOutcome::Ok);
    EXPECT_EQ(m_events[1].outcome, ReplyOutcome::Unexpected);
    EXPECT_EQ(m_link.State().pendingCode.load(), PEND_WRITE_NET);
}

TEST_F(ReplyEventTest, FramesThatAreNoReplyMakeNoEvent) {
    m_link.State().pendingCode = PEND_READ_RUN;
    Receive({CMD_READ_RUN, 0xEA, 1, 2});
    Receive({0x55, DATA_TAG});
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_link.State().pendingCode.load(), PEND_READ_RUN);
}

TEST(CommandTableTest, EachCodeBitAndPendingCodeHasOneRow) {
    for (const CommandInfo& row : kCommandTable) {
        EXPECT_EQ(CommandByCode(row.code), &row);
        if (row.pendingCode != PEND_NONE) {
            EXPECT_EQ(CommandByPending(row.pendingCode), &row);
            EXPECT_STREQ(ReplyTimeoutMessage(row.pendingCode), row.timeoutMessage);
        }
        for (const CommandInfo& other : kCommandTable) {
            EXPECT_TRUE(&row == &other || (row.requestBit & other.requestBit) == 0) << row.name;
        }
    }
    EXPECT_EQ(ReplyTimeoutMessage(PEND_NONE), nullptr);
    EXPECT_STREQ(ReplyTimeoutMessage(99), "未知错误超时\r\n");
}

}  // namespace
