// What crossed the serial line, in Frame notation: frames out, replies in,
// CTS edges and every lost or stray byte, so a test can state the behaviour
// it expects as the exchange itself.
#pragma once
#include <string>
#include <vector>

#include "Scheduler.h"

namespace sim {

class WireLog {
public:
    enum class Kind { Out, In, CtsUp, CtsDown, Lost, Stray, Note };
    struct Entry {
        Nanos at;
        Kind kind;
        std::string bytes;  // the frame, reply or byte concerned
        std::string text;   // for Lost, Stray and Note: what happened
    };

    void out(Nanos at, const std::string& frame) { add({at, Kind::Out, frame, {}}); }
    void in(Nanos at, const std::string& reply) { add({at, Kind::In, reply, {}}); }
    void cts(Nanos at, bool up) { add({at, up ? Kind::CtsUp : Kind::CtsDown, {}, {}}); }
    void lost(Nanos at, unsigned char byte, const std::string& why);
    void stray(Nanos at, const std::string& bytes, const std::string& why) { add({at, Kind::Stray, bytes, why}); }
    void note(Nanos at, const std::string& text) { add({at, Kind::Note, {}, text}); }
    // A byte that belongs to the frame logged last (the {NUL} some frames end with).
    void extend_last_out(unsigned char byte);

    const std::vector<Entry>& entries() const { return entries_; }
    // "> «frame»" and "< «reply»" lines only, in order.
    std::vector<std::string> frames() const;
    // Frames out only, in Frame notation without the direction mark.
    std::vector<std::string> frames_out() const;
    // Every entry, one a line, optionally stamped with its time in microseconds.
    std::string text(bool with_times = false) const;
    int count(Kind kind) const;
    void clear() { entries_.clear(); }

    // Frame notation: «…» with ␠, {CR}, {SUB}, {ESC}, {NUL}, and {0xNN} for other controls.
    static std::string notation(const std::string& bytes);
    static std::string line(const Entry& entry);

private:
    void add(Entry entry) { entries_.push_back(std::move(entry)); }
    std::vector<Entry> entries_;
};

}  // namespace sim
