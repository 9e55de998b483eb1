// The engraving machine at the far end of the line: it reads frames as they
// arrive, keeps its operating mode and commanded position, answers every
// query with its fixed-length reply, moves its tool in virtual time, and
// paces the PC with CTS: dropped when it takes a frame, raised again once its
// work and its reply are done. Faults can be injected to play a broken one.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Scheduler.h"
#include "Uart16550.h"
#include "WireLog.h"

namespace sim {

struct MachineConfig {
    int mode = 0;  // 0 local, 1 DCC, 2 HPGL line, 3 HPGL file
    int x = 0, y = 0, z = 0;
    Nanos character_time = 260417;          // 38400 baud, 8N1: the rate the machine listens at
    Nanos turnaround = 300 * kMicro;        // frame taken -> first reply byte
    Nanos ready_delay = 100 * kMicro;       // work and reply done -> CTS raised
    Nanos command_time = 1 * kMilli;        // a command that moves nothing
    Nanos home_time = 200 * kMilli;         // @HM
    // Motion: speeds are in cm/s and a machine unit is 0.025 mm, so speed 1 is 400 units/s.
    double units_per_second_per_speed = 400.0;
    int vs = 10, zd = 10;                   // speeds before the first VS / @ZD
    bool cts_at_start = true;
    int scale_x = 40, scale_y = 40, scale_z = 100;
    long buffer_bytes = 999424;
};

struct Fault {
    enum class Kind {
        CorruptReply,      // reply `index`, byte `byte` replaced by `value`
        ExtraReplyByte,    // reply `index` followed by one more byte, `value`
        MissingReplyByte,  // reply `index` without its byte `byte`
        CtsStuckHigh,      // from frame `index` on, CTS stays asserted
        CtsStuckLow,       // from frame `index` on, CTS stays dropped
        Silent,            // from frame `index` on, nothing is taken or answered; CTS stays as it was
        Noise,             // after reply `index`, `byte` bytes of `value` arrive unasked
    };
    Kind kind;
    int index = 0;
    int byte = 0;
    unsigned char value = '?';
};

// Where the tool is after each change, with the time the change began.
struct ToolPoint {
    Nanos at;
    int x, y, z;
};

// Splits the byte stream into frames: HP-GL and «@» instructions end in
// {SUB}, device-control sequences too; the relative Z move ends at its {CR};
// the {NUL} after a segment length or a Z speed belongs to that frame.
class FrameReader {
public:
    enum class Result { Partial, Frame, TrailingNul, Stray };
    Result feed(unsigned char byte);
    const std::string& frame() const { return frame_; }
    const std::string& stray() const { return stray_; }

private:
    std::string buffer_, frame_, stray_;
    bool nul_expected_ = false;
};

class Machine : public Uart16550::Line {
public:
    Machine(Scheduler& clock, WireLog& log, Uart16550& uart, MachineConfig config = {});
    void on_character(unsigned char byte) override;
    void inject(const Fault& fault);

    int mode() const { return mode_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int z() const { return z_; }
    int vs() const { return vs_; }
    int zd() const { return zd_; }
    int segment_length() const { return segment_length_; }
    int angle() const { return angle_; }
    bool cts() const { return cts_; }
    const std::vector<ToolPoint>& tool_path() const { return path_; }
    // Keeps only the tool's last point, so that a long run does not grow.
    void forget_tool_path() { path_.erase(path_.begin(), path_.end() - 1); }
    int frames_taken() const { return frames_; }
    int replies_sent() const { return replies_; }
    int refused_frames() const { return refused_; }  // malformed or unknown: not carried out
    int ignored_plots() const { return ignored_plots_; }  // plots outside HPGL mode
    int out_of_range_moves() const { return out_of_range_; }
    Nanos busy_until() const { return busy_until_; }

private:
    void take(const std::string& frame);
    // Carries out a frame; returns its reply (empty for none) and how long the work takes.
    std::string execute(const std::string& frame, Nanos& work);
    std::string position_reply() const;
    Nanos motion_time(long distance, int speed) const;
    void move_to(int x, int y, int z, Nanos at);
    void send_reply(std::string reply, Nanos start);
    void drive_cts(bool up);
    std::optional<bool> cts_forced() const;
    bool silent() const;
    bool line_matches() const;

    Scheduler& clock_;
    WireLog& log_;
    Uart16550& uart_;
    MachineConfig config_;
    FrameReader reader_;
    std::vector<Fault> faults_;

    int mode_, x_, y_, z_, vs_, zd_;
    int segment_length_ = 0, angle_ = 0;
    bool cts_ = false;
    Nanos busy_until_ = 0;
    uint64_t cts_generation_ = 0;
    std::vector<ToolPoint> path_;
    int frames_ = 0, replies_ = 0, refused_ = 0, ignored_plots_ = 0, out_of_range_ = 0;
};

}  // namespace sim
