/*
 * Keeps timed entries in the order they were added and turns them into text. Bytes go through
 * notation(), which makes them printable; line() adds a mark for the kind of entry. frames() and
 * text() are built on line(), while frames_out() calls notation() directly. Nothing sorts by time,
 * so the order of the logging calls is the order of the output.
 */
#include "WireLog.h"

#include <cstdio>

namespace sim {

std::string WireLog::notation(const std::string& bytes) {
    std::string text = "«";
    // Taken as unsigned, so that 0xFF prints as {0xFF} and is not sign-extended in the hex output.
    for (unsigned char c : bytes) {
        switch (c) {
            case ' ': text += "␠"; break;
            case '\r': text += "{CR}"; break;
            case 0x1A: text += "{SUB}"; break;
            case 0x1B: text += "{ESC}"; break;
            case 0x00: text += "{NUL}"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "{0x%02X}", c);
                    text += hex;
                } else {
                    text += static_cast<char>(c);
                }
        }
    }
    return text + "»";
}

void WireLog::lost(Nanos at, unsigned char byte, const std::string& why) {
    // Built with a length of one, so a lost zero byte is kept and shows as {NUL}.
    add({at, Kind::Lost, std::string(1, static_cast<char>(byte)), why});
}

void WireLog::extend_last_out(unsigned char byte) {
    // Searches backwards, since other entries may have been logged after the frame. With no
    // outgoing frame in the log the byte is dropped; the entry keeps its original time.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->kind == Kind::Out) {
            it->bytes += static_cast<char>(byte);
            return;
        }
}

std::string WireLog::line(const Entry& entry) {
    switch (entry.kind) {
        case Kind::Out: return "> " + notation(entry.bytes);
        case Kind::In: return "< " + notation(entry.bytes);
        case Kind::CtsUp: return "CTS up";
        case Kind::CtsDown: return "CTS down";
        case Kind::Lost: return "LOST " + notation(entry.bytes) + " " + entry.text;
        case Kind::Stray: return "STRAY " + notation(entry.bytes) + " " + entry.text;
        case Kind::Note: return "NOTE " + entry.text;
    }
    // Reached only by a value outside the enumeration, as each named kind returns above.
    return {};
}

std::vector<std::string> WireLog::frames() const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries_)
        if (entry.kind == Kind::Out || entry.kind == Kind::In) lines.push_back(line(entry));
    return lines;
}

std::vector<std::string> WireLog::frames_out() const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries_)
        if (entry.kind == Kind::Out) lines.push_back(notation(entry.bytes));
    return lines;
}

std::string WireLog::text(bool with_times) const {
    std::string all;
    for (const Entry& entry : entries_) {
        if (with_times) {
            char stamp[32];
            // Converted to double before the division, so the tenths survive; the fixed width
            // keeps the stamps aligned.
            std::snprintf(stamp, sizeof stamp, "[%12.1f us] ", static_cast<double>(entry.at) / kMicro);
            all += stamp;
        }
        all += line(entry) + "\n";
    }
    return all;
}

int WireLog::count(Kind kind) const {
    int n = 0;
    for (const Entry& entry : entries_) n += entry.kind == kind;
    return n;
}

}  // namespace sim
