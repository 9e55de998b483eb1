// A far end of the serial line that plays a script instead of a machine: each
// frame it takes is answered with the script's next chunk of bytes, and CTS
// moves as the script says, whatever the frame was. Fuzzing drives it to show
// that no reply and no CTS edge, however wrong, gets a bad frame onto the line.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "Machine.h"
#include "Scheduler.h"
#include "Uart16550.h"
#include "WireLog.h"

namespace sim {

// One answer of the script: a control byte, a length byte, then that many
// reply bytes (fewer if the script ends first).
//   control 0x01   drop CTS as the frame is taken
//   control 0x02   raise CTS again once the reply is out, after a delay
//   control 0x1C   which delay (kRaiseDelays)
//   control 0x60   how the reply is timed (kReplyTimings)
//   control 0x80   raise CTS while the reply arrives and drop it after its last byte
//   length & 0x3F  number of reply bytes
// When the script has run out the far end takes frames but answers nothing
// and leaves CTS where it was: a machine that has gone quiet.
class ScriptedFarEnd : public Uart16550::Line {
public:
    static constexpr unsigned char kDropCts = 0x01;
    static constexpr unsigned char kRaiseCts = 0x02;
    static constexpr unsigned char kDelayMask = 0x1C;
    static constexpr int kDelayShift = 2;
    static constexpr unsigned char kTimingMask = 0x60;
    static constexpr int kTimingShift = 5;
    static constexpr unsigned char kPulseCts = 0x80;
    static constexpr unsigned char kLengthMask = 0x3F;
    // From quick to past each of the driver's limits on waiting.
    static constexpr Nanos kRaiseDelays[8] = {100 * kMicro, 1 * kMilli,  10 * kMilli, 300 * kMilli,
                                              1500 * kMilli, 2500 * kMilli, 31 * kSecond, 60 * kSecond};
    enum Timing { kPrompt = 0, kAtOnce = 1, kStallMidway = 2, kLateStart = 3 };
    static constexpr Nanos kTurnaround = 300 * kMicro;
    static constexpr Nanos kStall = 1200 * kMilli;  // longer than a reply may take
    static constexpr Nanos kCharacterTime = 260417;  // 38400 baud, 8N1

    ScriptedFarEnd(Scheduler& clock, WireLog& log, Uart16550& uart, std::vector<unsigned char> script,
                   bool cts_at_start);
    void on_character(unsigned char byte) override;

    // Every byte that reached the far end, in order, frames or not.
    const std::string& received() const { return received_; }
    int frames_taken() const { return frames_; }
    bool script_done() const { return next_ >= script_.size(); }

private:
    void answer();
    void drive_cts(bool up);
    unsigned char next_byte() { return next_ < script_.size() ? script_[next_++] : 0; }

    Scheduler& clock_;
    WireLog& log_;
    Uart16550& uart_;
    std::vector<unsigned char> script_;
    size_t next_ = 0;
    FrameReader reader_;
    std::string received_;
    int frames_ = 0;
    bool cts_ = false;
};

}  // namespace sim
