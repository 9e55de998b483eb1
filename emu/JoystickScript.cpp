/*
 * Turns the text of a joystick script into a list of timed events and an optional end time,
 * refusing anything malformed with std::invalid_argument. Words are split off line by line, the
 * time is taken out first, and what remains must match the form of its leading word exactly. One
 * running clock carries from line to line, so the order of lines matters for relative and missing
 * times. Errors gain context on the way out: the line number in parse, then the path in load.
 * Parsing knows nothing of the device, so check_against has to be called separately once the axis
 * and button counts are known.
 */
#include "JoystickScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "JoystickDevice.h"

namespace emu {

namespace {

// Accepts the text only if the whole of it is one number: "12x" converts to 12 but uses two of
// three characters, so it is refused. Base 0 lets the prefix decide, which is how 0x81 is read as
// 129.
int parse_int(const std::string& text, const char* what, int base = 10) {
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used, base);
    } catch (const std::exception&) {
        // No digits and a value too large for int both end up here, and a used count of zero sends
        // them to the same message as trailing characters.
        used = 0;
    }
    if (used == 0 || used != text.size()) throw std::invalid_argument(std::string("expected ") + what + ", found \"" + text + "\"");
    return value;
}

}  // namespace

sim::Nanos parse_time(const std::string& text) {
    std::string number = text;
    double scale = static_cast<double>(sim::kSecond);
    // "ms" has to be tested before "s", since "250ms" ends in both. The size tests keep a bare
    // unit from being stripped to an empty number.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "ms") == 0) {
        number.resize(number.size() - 2);
        scale = static_cast<double>(sim::kMilli);
    } else if (number.size() > 1 && number.back() == 's') {
        number.pop_back();
    }
    size_t used = 0;
    double value = -1;
    try {
        value = std::stod(number, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The upper limit applies to the number as written, before scaling, and keeps the rounded
    // result well inside the range of llround. Infinity and NaN, which stod accepts, are refused
    // here.
    if (used == 0 || used != number.size() || !std::isfinite(value) || value < 0 || value > 1e6)
        throw std::invalid_argument("expected a time in seconds (like 1.5 or 250ms), found \"" + text + "\"");
    return static_cast<sim::Nanos>(std::llround(value * scale));
}

JoystickScript JoystickScript::parse(const std::string& text) {
    JoystickScript script;
    std::istringstream lines(text);
    std::string line;
    sim::Nanos now = 0;  // the time of the line before: where a line without a time happens
    for (int number = 1; std::getline(lines, line); ++number) {
        // A # starts a comment anywhere in the line. Without one, find returns npos and substr
        // keeps the whole line.
        std::istringstream stream(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string word; stream >> word;) words.push_back(word);
        // Blank and comment lines are skipped but still counted, so the numbers in messages match
        // the text.
        if (words.empty()) continue;
        try {
            // The time goes first ("at 1.5 enter") or last ("enter at 1.5"); "after" counts from the line before.
            auto timed = [&](size_t at) {
                if (at + 1 >= words.size()) throw std::invalid_argument("missing time after \"" + words[at] + "\"");
                const sim::Nanos t = parse_time(words[at + 1]);
                // After "at 2 enter", the line "after 0.5 enter" falls at 2.5 seconds, and an
                // untimed line after that is at 2.5 too. An "at" may also go back to an earlier
                // time.
                now = words[at] == "at" ? t : now + t;
                // Removing both time words leaves the same word list wherever the time stood, so
                // the forms below need only one count each.
                words.erase(words.begin() + static_cast<long>(at), words.begin() + static_cast<long>(at) + 2);
            };
            // Only one time is taken from a line. In "at 1 enter at 2" the second stays among the
            // words and fails the count for enter.
            if (words[0] == "at" || words[0] == "after") timed(0);
            else if (words.size() >= 2 && (words[words.size() - 2] == "at" || words[words.size() - 2] == "after"))
                timed(words.size() - 2);
            if (words.empty()) throw std::invalid_argument("missing what happens (axis, button, record, enter, unplug or end)");
            // Bound only after the time words are erased, because erasing moves the elements the
            // reference would point to.
            const std::string& word = words[0];
            auto expect = [&](size_t count, const char* form) {
                if (words.size() != count) throw std::invalid_argument(std::string("expected ") + form);
            };
            ScriptEvent event{ScriptEvent::Kind::Enter, now, 0, 0, number};
            if (word == "axis") {
                expect(3, "axis NUMBER VALUE");
                event.kind = ScriptEvent::Kind::Axis;
                event.number = parse_int(words[1], "an axis number");
                event.value = parse_int(words[2], "an axis value");
                if (event.value < -sim::JoystickDevice::kAxisLimit || event.value > sim::JoystickDevice::kAxisLimit)
                    throw std::invalid_argument("axis value " + std::to_string(event.value) + " is outside -32767..32767");
            } else if (word == "button") {
                expect(3, "button NUMBER 1 (pressed) or button NUMBER 0 (released)");
                event.kind = ScriptEvent::Kind::Button;
                event.number = parse_int(words[1], "a button number");
                event.value = parse_int(words[2], "a button value");
                if (event.value != 0 && event.value != 1)
                    throw std::invalid_argument("button value must be 1 (pressed) or 0 (released)");
            } else if (word == "record") {
                expect(4, "record TYPE NUMBER VALUE");
                event.kind = ScriptEvent::Kind::Record;
                // Records take any type byte and the full signed 16-bit range, including -32768,
                // which the axis form refuses.
                event.type = parse_int(words[1], "a record type (like 1, 2 or 0x81)", 0);
                event.number = parse_int(words[2], "a record number");
                event.value = parse_int(words[3], "a record value");
                if (event.type < 0 || event.type > 255) throw std::invalid_argument("a record type runs from 0 to 255");
                if (event.value < -32768 || event.value > 32767)
                    throw std::invalid_argument("record value " + std::to_string(event.value) + " is outside -32768..32767");
            } else if (word == "enter" || word == "unplug" || word == "end") {
                expect(1, (word + " alone, or with at TIME or after TIME").c_str());
                // An end line also passes through here as Unplug, but its event is dropped below
                // and only its time is kept.
                event.kind = word == "enter" ? ScriptEvent::Kind::Enter : ScriptEvent::Kind::Unplug;
            } else {
                throw std::invalid_argument("unknown word \"" + word + "\" (expected at, after, axis, button, record, enter, unplug or end)");
            }
            if (event.number < 0 || event.number > 255) throw std::invalid_argument("axis and button numbers run from 0 to 255");
            // Tested before end is stored, so a second end line is refused as well.
            if (script.end_) throw std::invalid_argument("a line after the script's end");
            if (word == "end") script.end_ = now;
            else script.events_.push_back(event);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("script line " + std::to_string(number) + ": " + error.what());
        }
    }
    return script;
}

JoystickScript JoystickScript::load(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::invalid_argument("cannot read the script " + path);
    std::stringstream text;
    text << file.rdbuf();
    try {
        return parse(text.str());
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(path + ": " + error.what());
    }
}

// Takes a maximum because events stay in written order, which need not be time order, and one may
// lie later than the end. An empty script gives 0.
sim::Nanos JoystickScript::last_time() const {
    sim::Nanos last = end_.value_or(0);
    for (const ScriptEvent& event : events_) last = std::max(last, event.at);
    return last;
}

bool JoystickScript::has_enter() const {
    return std::any_of(events_.begin(), events_.end(), [](const ScriptEvent& e) { return e.kind == ScriptEvent::Kind::Enter; });
}

// Numbers count from zero, so with 2 axes only 0 and 1 pass. Record events are passed over on
// purpose, as they may name what the device lacks.
void JoystickScript::check_against(int axes, int buttons) const {
    for (const ScriptEvent& event : events_) {
        if (event.kind == ScriptEvent::Kind::Axis && event.number >= axes)
            throw std::invalid_argument("script line " + std::to_string(event.line) + ": axis " + std::to_string(event.number) +
                                        ", but the joystick has " + std::to_string(axes) + " axes (see --axes)");
        if (event.kind == ScriptEvent::Kind::Button && event.number >= buttons)
            throw std::invalid_argument("script line " + std::to_string(event.line) + ": button " +
                                        std::to_string(event.number) + ", but the joystick has " + std::to_string(buttons) +
                                        " buttons (see --buttons)");
    }
}

}  // namespace emu
