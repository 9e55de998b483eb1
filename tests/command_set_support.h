// What the command-set tests share: expected exchanges written in Frame
// notation with the machine's CTS edges, the register-level view of how an
// operation paced itself, and one table shape for "this frame, this kind of
// exchange" that each module's tests fill with their own rows.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "CNC.h"
#include "CNC_MODE.h"
#include "CNC_MOVE.h"
#include "sim_fixture.h"
#include "uart_regs.h"

using Wire = std::vector<std::string>;

namespace bytes {
inline const std::string MD = "\x1BMD:\r\x1A";
inline const std::string LO = "\x1BLO:\r\x1A";
inline const std::string LI = "\x1BLI:\r\x1A";
inline const std::string LM = "\x1BLM:\r\x1A";
inline const std::string FM = "\x1B" "FM:\r\x1A";
inline const std::string FL = "\x1B" "FL:\r\x1A";
inline const std::string OFF = "\x1B.)\r\x1A";
inline const std::string OC = "OC;\r\x1A";
inline const std::string AOC = "@OC;\r\x1A";
inline std::string md_reply(char digit) { return std::string("\x1BMD:") + digit + "\r\x1A"; }
inline std::string position(int x, int y, int z) {
    char text[40];
    std::snprintf(text, sizeof text, "X: %06d;Y: %06d;Z: %06d;\r\x1A", x, y, z);
    return text;
}
}  // namespace bytes

inline std::string out(const std::string& frame_bytes) { return "> " + frame(frame_bytes); }
inline std::string in(const std::string& reply_bytes) { return "< " + frame(reply_bytes); }

// The machine drops CTS as it takes a frame and raises it once its work and
// any reply are done; these are the log lines of one such exchange.
inline Wire answered(const std::string& frame_bytes, const std::string& reply_bytes) {
    return {out(frame_bytes), "CTS down", in(reply_bytes), "CTS up"};
}
inline Wire taken(const std::string& frame_bytes) { return {out(frame_bytes), "CTS down", "CTS up"}; }

inline Wire seq(std::initializer_list<Wire> parts) {
    Wire all;
    for (const Wire& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The frame and reply lines only, for sequences where the CTS edges add nothing.
inline Wire mode_query(char digit) { return {out(bytes::MD), in(bytes::md_reply(digit))}; }
inline Wire commanded(int x, int y, int z) { return {out(bytes::OC), in(bytes::position(x, y, z))}; }
inline Wire absolute(int x, int y, int z) { return {out(bytes::AOC), in(bytes::position(x, y, z))}; }

// How one operation used the port: its modem-status polls before its first
// byte and after its last, and how many reply bytes it read.
struct Pacing {
    int writes = 0;
    int reads = 0;
    int cts_polls_before = 0;
    bool cts_low_seen_before = false;  // it found the machine busy and waited
    bool ready_before = false;         // the last poll before the first byte saw CTS
    int cts_polls_after = 0;
    bool released_after = false;       // the last poll after the last byte saw CTS dropped
};

inline Pacing pacing_of(const std::vector<sim::SimBus::Access>& accesses, unsigned long base = 0x3F8) {
    using Kind = sim::SimBus::Access::Kind;
    Pacing p;
    for (const auto& a : accesses) {
        if (a.kind == Kind::Out && a.port == base + UART_TX) ++p.writes;
        if (a.kind == Kind::In && a.port == base + UART_RX) ++p.reads;
        if (a.kind != Kind::In || a.port != base + UART_MSR) continue;
        if (p.writes > 0) continue;
        const bool cts = (a.value & UART_MSR_CTS) != 0;
        ++p.cts_polls_before;
        p.cts_low_seen_before = p.cts_low_seen_before || !cts;
        p.ready_before = cts;
    }
    for (auto it = accesses.rbegin(); it != accesses.rend(); ++it) {
        if (it->kind == Kind::Out && it->port == base + UART_TX) break;
        if (it->kind == Kind::In && it->port == base + UART_MSR) {
            if (p.cts_polls_after == 0) p.released_after = (it->value & UART_MSR_CTS) == 0;
            ++p.cts_polls_after;
        }
    }
    return p;
}

// The kinds of exchange, as the line shows them.
enum class Exchange {
    Query,    // ready before; the reply read at once
    Command,  // ready before; release after
    Bare,     // sent at once; nothing waited for
};

struct ExchangeCase {
    const char* name;
    std::function<unsigned char()> operation;
    std::string frame;  // raw bytes, exactly as the line must carry them
    std::string reply;  // raw bytes the machine answers with; empty for none
    unsigned char result;
    Exchange kind;
};
inline std::ostream& operator<<(std::ostream& os, const ExchangeCase& c) { return os << c.name; }

class CommandSetTest : public SimulatedMachine {
protected:
    void start_bench(const sim::MachineConfig& config, bool record = false) {
        sim::SimBus::Options options;
        options.machine = config;
        options.record_accesses = record;
        start_linked(options);
    }

    // Runs `f` with stdout captured and returns what it wrote.
    template <typename F>
    static std::string console(F&& f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    // The log with CTS edges, and anything the bench found wrong on the line.
    Wire paced() const {
        Wire lines;
        for (const auto& entry : bus_->log().entries()) lines.push_back(sim::WireLog::line(entry));
        return lines;
    }

    // Nothing lost, nothing stray, nothing the machine could not carry out.
    void expect_clean_line() {
        EXPECT_EQ(log().count(sim::WireLog::Kind::Lost), 0) << log().text();
        EXPECT_EQ(log().count(sim::WireLog::Kind::Stray), 0) << log().text();
        EXPECT_EQ(machine().refused_frames(), 0) << log().text();
        EXPECT_EQ(bus().uart().receive_pending(), 0u) << "reply bytes left unread";
    }

    int x = -7, y = -7, z = -7;  // the caller's Position triple; -7: never written
};

// One operation run three times: on a machine that paces normally, on one
// that never raises CTS and on one that never drops it. Which of those it
// survives says which waits surround its frame.
class ExchangeTest : public CommandSetTest, public ::testing::WithParamInterface<ExchangeCase> {
protected:
    static constexpr int kMachineMode = 2;

    void start_busy() {
        start_bench(in_mode(kMachineMode, 1000, 2000, 300), true);
        // A query first, so that the operation begins while the machine still
        // holds CTS low after answering it.
        console([] { CNC_OUTPUT_CURRENT_MODE(CNC_PORT); });
        ASSERT_FALSE(bus().uart().cts_input());
        log().clear();
        bus().clear_accesses();
    }

    void expect_paced_exchange() {
        const ExchangeCase& c = GetParam();
        start_busy();
        const int taken_before = machine().frames_taken();
        unsigned char result = 0;
        EXPECT_EQ(console([&] { result = c.operation(); }), "\n");
        EXPECT_EQ(result, c.result);
        const int taken_at_return = machine().frames_taken() - taken_before;
        const bool cts_at_return = bus().uart().cts_input();
        const Pacing p = pacing_of(bus().accesses());
        EXPECT_EQ(p.writes, static_cast<int>(c.frame.size()));
        EXPECT_EQ(p.reads, static_cast<int>(c.reply.size())) << "reply bytes read";
        switch (c.kind) {
            case Exchange::Query:
                EXPECT_TRUE(p.cts_low_seen_before && p.ready_before) << "no wait for ready";
                EXPECT_EQ(p.cts_polls_after, 0) << "a query does not wait for release";
                EXPECT_EQ(taken_at_return, 1);
                break;
            case Exchange::Command:
                EXPECT_TRUE(p.cts_low_seen_before && p.ready_before) << "no wait for ready";
                EXPECT_TRUE(p.released_after) << "no wait for release";
                EXPECT_EQ(taken_at_return, 1) << "returned before the machine took the frame";
                EXPECT_FALSE(cts_at_return);
                break;
            case Exchange::Bare:
                EXPECT_EQ(p.cts_polls_before + p.cts_polls_after, 0) << "a bare send does not look at CTS";
                EXPECT_EQ(taken_at_return, 0) << "a bare send returns while its bytes are still leaving";
                break;
        }
        settle();
        const Wire expected = c.reply.empty() ? Wire{"CTS up", out(c.frame), "CTS down", "CTS up"}
                                              : Wire{"CTS up", out(c.frame), "CTS down", in(c.reply), "CTS up"};
        EXPECT_EQ(paced(), expected);
        EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
        expect_clean_line();
    }

    void expect_held_cts() {
        const ExchangeCase& c = GetParam();
        // CTS held low: only a bare send gets its frame out.
        start_bench(in_mode(kMachineMode, 1000, 2000, 300));
        machine().inject({sim::Fault::Kind::CtsStuckLow, 0});
        console([&] { c.operation(); });
        settle();
        if (c.kind == Exchange::Bare) {
            EXPECT_EQ(sent(), Wire{frame(c.frame)});
            EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
        } else {
            EXPECT_TRUE(sent().empty());
            EXPECT_EQ(UART_Link_Fault(), UART_FAULT_READY);
        }
        // CTS held high: only a command waits for the machine to drop it.
        start_bench(in_mode(kMachineMode, 1000, 2000, 300));
        machine().inject({sim::Fault::Kind::CtsStuckHigh, 0});
        unsigned char result = 0;
        console([&] { result = c.operation(); });
        settle();
        EXPECT_EQ(sent(), Wire{frame(c.frame)});
        if (c.kind == Exchange::Command) {
            EXPECT_EQ(UART_Link_Fault(), UART_FAULT_RELEASE);
        } else {
            EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
            EXPECT_EQ(result, c.result);
        }
    }
};

inline std::string case_name(const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; }

// A parameter on either side of its bound: in range the frame goes out; out
// of range the result says so before any port is touched, so nothing is sent
// and nothing is waited for.
struct BoundCase {
    const char* name;
    std::function<unsigned char()> operation;
    unsigned char result;
    std::string frame;  // raw bytes; empty: nothing may reach the line
};
inline std::ostream& operator<<(std::ostream& os, const BoundCase& c) { return os << c.name; }

class BoundTest : public CommandSetTest, public ::testing::WithParamInterface<BoundCase> {
protected:
    void expect_bound() {
        const BoundCase& c = GetParam();
        start_bench(in_mode(2, 1000, 2000, 300));
        const uint64_t accesses_before = bus().port_accesses();
        unsigned char result = 0;
        const std::string text = console([&] { result = c.operation(); });
        EXPECT_EQ(result, c.result);
        if (c.frame.empty()) {
            EXPECT_EQ(bus().port_accesses(), accesses_before) << "a refused parameter touched the port";
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(text, "\n");
        }
        settle();
        EXPECT_EQ(sent(), c.frame.empty() ? Wire{} : Wire{frame(c.frame)});
        expect_clean_line();
    }
};

inline std::string bound_name(const ::testing::TestParamInfo<BoundCase>& info) { return info.param.name; }
