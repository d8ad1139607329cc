// What a good frame is, decided once from its bytes and the code awaited: only the reply awaited
// is acted on and ends the wait; every other one is unexpected and leaves what is awaited alone.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "link/commands.h"
#include "link/reply.h"
#include "tests/link/link_fixture.h"

namespace {

// Wraps the data in a frame with the default control byte and judges it directly, with no link
// involved, so a test can compare this standalone judgement with the event the link later reports
// for the same bytes.
FrameJudgement Judge(const Bytes& data, uint32_t awaited) {
    const Bytes frame = ReplyFrame(data);
    return JudgeFrame(frame.data(), frame.size(), awaited);
}

// A link that awaits a reply because its request went out, and hears the events of what it receives.
class ReplyEventTest : public ::testing::Test, private LinkObserver {
protected:
    // Makes this fixture the link's observer so every frame verdict and reply event is recorded.
    // It also registers payload providers for the two write commands, which Await may ask the link
    // to build.
    void SetUp() override {
        m_link.SetObserver(this);
        m_link.SetPayloadProvider(CMD_WRITE_RUN, StubWriteRun);
        m_link.SetPayloadProvider(CMD_WRITE_NET, StubWriteNet);
    }

    // Clears whatever is awaited, sets the request bit from the table row for pendingCode, and
    // builds the request. The build must produce something, and the link must then await exactly
    // pendingCode. pendingCode needs a table row: CommandByPending returns nullptr for PEND_NONE
    // and the result is dereferenced.
    void Await(uint32_t pendingCode) {
        m_link.EndWait(m_link.Awaited());
        m_link.LinkRequest(CommandByPending(pendingCode)->requestBit);
        ASSERT_NE(m_link.BuildRequest(), 0);
        ASSERT_EQ(m_link.Awaited(), pendingCode);
    }

    // Feeds the whole frame to the assembler in one call, so a single reply produces at most one
    // frame.
    void Receive(const Bytes& data, uint8_t control = CTRL_REQUEST) {
        const Bytes frame = ReplyFrame(data, control);
        m_link.FeedAssembler(frame.data(), frame.size(), LinkClock::now());
    }

    Link m_link;
    // Every event in arrival order; frames that are no reply add nothing here.
    std::vector<ReplyEvent> m_events;
    // The verdict of every frame the link judges, including frames that produce no event.
    std::vector<TraceVerdict> m_verdicts;

private:
    void OnFrame(const uint8_t*, size_t, const FrameJudgement& judgement) override {
        m_verdicts.push_back(judgement.verdict);
    }
    void OnReply(const ReplyEvent& event) override { m_events.push_back(event); }
};

// pendingBefore of PEND_NONE means no request goes out. pendingAfter is what the link must still
// await once the reply has been handled.
struct EventCase {
    const char* name;
    uint32_t pendingBefore;
    Bytes data;
    ReplyOutcome outcome;
    uint32_t pendingAfter;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyEventCaseTest : public ReplyEventTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ReplyEventCaseTest, MatchesTheReplyToWhatIsAwaited) {
    const EventCase& c = GetParam();
    // The payload is the data after the code and tag bytes, so a case built with WithPayload(code,
    // n) yields n payload bytes.
    const FrameJudgement judgement = Judge(c.data, c.pendingBefore);
    EXPECT_EQ(judgement.verdict, TraceVerdict::Good);
    EXPECT_EQ(judgement.event.command, c.data[0]);
    EXPECT_EQ(judgement.event.outcome, c.outcome);
    EXPECT_EQ(judgement.event.payload, Bytes(c.data.begin() + 2, c.data.end()));

    // The link hands on that very judgement, and ends the wait by it.
    if (c.pendingBefore != PEND_NONE) {
        // Skipped for PEND_NONE, which has no table row to request.
        Await(c.pendingBefore);
    }
    Receive(c.data);
    // One reply, one event: the link must not report the frame twice.
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].outcome, c.outcome);
    EXPECT_EQ(m_events[0].payload, judgement.event.payload);
    EXPECT_EQ(m_link.Awaited(), c.pendingAfter);
}

// The generator uses each case's name as the test name, so names must be unique identifiers.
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

// Ready and mode come with every connect reply, awaited or not; a byte it lacks reads as 0.
TEST(JudgeFrameTest, ConnectCarriesReadyAndMode) {
    // The ready byte reads true for any nonzero value seen here (1 and 0xFF). A missing ready or
    // mode byte reads as false or 0.
    struct Case {
        Bytes data;
        uint32_t awaited;
        ReplyOutcome outcome;
        bool ready;
        uint8_t mode;
    };
    // The third case lacks its mode byte, so even the awaited connect is Undecodable, yet ready
    // still decodes as true.
    const Case cases[] = {
        {{CMD_CONNECT, DATA_TAG, 0xFF, 1}, PEND_CONNECT, ReplyOutcome::Ok, true, 1},
        {{CMD_CONNECT, DATA_TAG, 0, 2}, PEND_READ_RUN, ReplyOutcome::Unexpected, false, 2},
        {{CMD_CONNECT, DATA_TAG, 1}, PEND_CONNECT, ReplyOutcome::Undecodable, true, 0},
        {{CMD_CONNECT, DATA_TAG}, PEND_NONE, ReplyOutcome::Unexpected, false, 0},
    };
    for (const Case& c : cases) {
        const FrameJudgement judgement = Judge(c.data, c.awaited);
        EXPECT_EQ(judgement.event.outcome, c.outcome) << c.data.size();
        EXPECT_EQ(judgement.event.ready, c.ready) << c.data.size();
        EXPECT_EQ(judgement.event.mode, c.mode) << c.data.size();
    }
}

// The first write-run acknowledgement ends its wait. The identical frame arriving while write-net
// is awaited is Unexpected and leaves write-net awaited.
TEST_F(ReplyEventTest, ADuplicateReplyIsUnexpectedTheSecondTime) {
    Await(PEND_WRITE_RUN);
    Receive(WithPayload(CMD_WRITE_RUN, 1, 1));
    Await(PEND_WRITE_NET);
    Receive(WithPayload(CMD_WRITE_RUN, 1, 1));
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].outcome, ReplyOutcome::Ok);
    EXPECT_EQ(m_events[1].outcome, ReplyOutcome::Unexpected);
    EXPECT_EQ(m_link.Awaited(), PEND_WRITE_NET);
}

// A wrong tag, an unknown code and a frame too short to hold a tag each get a verdict but no
// event, and the read-run wait survives all three.
TEST_F(ReplyEventTest, FramesThatAreNoReplyMakeNoEvent) {
    Await(PEND_READ_RUN);
    Receive({CMD_READ_RUN, 0xEA, 1, 2});
    Receive({0x55, DATA_TAG});
    // L = 1, with the checksum landing on 0xEB: the tag is not part of the frame.
    Receive({CMD_0F}, 0xDB);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_verdicts, (std::vector<TraceVerdict>{TraceVerdict::WrongTag, TraceVerdict::UnknownCommand,
                                                     TraceVerdict::WrongTag}));
    EXPECT_EQ(m_link.Awaited(), PEND_READ_RUN);
}

// Checks that each row is found by its own code and pending code, and that request bits never
// overlap, so one bit names one command. PEND_NONE and an unlisted code find no row.
TEST(CommandTableTest, EachCodeBitAndPendingCodeHasOneRow) {
    for (const CommandInfo& row : kCommandTable) {
        EXPECT_EQ(CommandByCode(row.code), &row);
        if (row.pendingCode != PEND_NONE) {
            EXPECT_EQ(CommandByPending(row.pendingCode), &row);
        }
        for (const CommandInfo& other : kCommandTable) {
            EXPECT_TRUE(&row == &other || (row.requestBit & other.requestBit) == 0) << row.name;
        }
    }
    EXPECT_EQ(CommandByPending(PEND_NONE), nullptr);
    EXPECT_EQ(CommandByPending(99), nullptr);
}

}  // namespace
