/*
 * Passes received bytes through a FrameReader and spends one chunk of the script on each complete
 * frame. answer() reads the whole chunk at once and spreads only its effects, CTS edges and reply
 * bytes, over virtual time. Nothing cancels events already scheduled, so the answers to frames in
 * quick succession can overlap.
 */
#include "ScriptedFarEnd.h"

namespace sim {

ScriptedFarEnd::ScriptedFarEnd(Scheduler& clock, WireLog& log, Uart16550& uart, std::vector<unsigned char> script,
                               bool cts_at_start)
    : clock_(clock), log_(log), uart_(uart), script_(std::move(script)) {
    uart_.attach(this);
    cts_ = !cts_at_start;  // so that the first drive is logged
    drive_cts(cts_at_start);
}

void ScriptedFarEnd::drive_cts(bool up) {
    uart_.set_cts(up);
    if (up == cts_) return;
    cts_ = up;
    log_.cts(clock_.now(), up);
}

void ScriptedFarEnd::on_character(unsigned char byte) {
    received_ += static_cast<char>(byte);
    switch (reader_.feed(byte)) {
        case FrameReader::Result::Partial: return;
        case FrameReader::Result::TrailingNul: log_.extend_last_out(0); return;
        case FrameReader::Result::Stray: log_.stray(clock_.now(), reader_.stray(), "(not a frame)"); return;
        case FrameReader::Result::Frame:
            log_.out(clock_.now(), reader_.frame());
            ++frames_;
            answer();
            return;
    }
}

void ScriptedFarEnd::answer() {
    if (script_done()) return;
    const unsigned char control = next_byte();
    const size_t length = next_byte() & kLengthMask;
    std::string reply;
    while (reply.size() < length && !script_done()) reply += static_cast<char>(next_byte());

    if (control & kDropCts) drive_cts(false);
    const Nanos now = clock_.now();
    const int timing = (control & kTimingMask) >> kTimingShift;
    // Timing bits 0x60 give 3, a late start: the reply begins 1200 ms after the frame instead of
    // 300 us.
    Nanos first = now + (timing == kAtOnce ? 0 : timing == kLateStart ? kStall : kTurnaround);
    if (!reply.empty()) {
        clock_.at(first, [this, reply] { log_.in(clock_.now(), reply); });
        if (control & kPulseCts) clock_.at(first, [this] { drive_cts(true); });
    }
    Nanos at = first;
    for (size_t k = 0; k < reply.size(); ++k) {
        // A reply of 5 bytes pauses before its third; a single byte is held back as a whole.
        if (timing == kStallMidway && k == reply.size() / 2) at += kStall;
        at += kCharacterTime;
        const unsigned char byte = static_cast<unsigned char>(reply[k]);
        clock_.at(at, [this, byte] { uart_.receive(byte); });
    }
    // Scheduled after the last byte's event for the same time, so it runs after that byte is
    // received.
    if (!reply.empty() && (control & kPulseCts)) clock_.at(at, [this] { drive_cts(false); });
    if (control & kRaiseCts) {
        // Control 0x0E selects entry 3, 300 ms; the three-bit mask keeps the index within the
        // eight delays. An empty reply counts the delay from `first`.
        const Nanos delay = kRaiseDelays[(control & kDelayMask) >> kDelayShift];
        clock_.at(at + delay, [this] { drive_cts(true); });
    }
}

}  // namespace sim
