#include "JoystickScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "JoystickDevice.h"

namespace emu {

namespace {

int parse_int(const std::string& text, const char* what) {
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) throw std::invalid_argument(std::string("expected ") + what + ", found \"" + text + "\"");
    return value;
}

std::string next_word(std::istringstream& words, const char* what) {
    std::string word;
    if (!(words >> word)) throw std::invalid_argument(std::string("missing ") + what);
    return word;
}

}  // namespace

sim::Nanos parse_time(const std::string& text) {
    std::string number = text;
    double scale = static_cast<double>(sim::kSecond);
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
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        try {
            if (word == "at" || word == "after") {
                const sim::Nanos t = parse_time(next_word(words, "time"));
                now = word == "at" ? t : now + t;
                word = next_word(words, "what happens (axis, button, enter or unplug)");
            }
            ScriptEvent event{ScriptEvent::Kind::Enter, now, 0, 0, number};
            const bool is_end = word == "end";
            if (word == "axis") {
                event.kind = ScriptEvent::Kind::Axis;
                event.number = parse_int(next_word(words, "axis number"), "an axis number");
                event.value = parse_int(next_word(words, "axis value"), "an axis value");
                if (event.value < -sim::JoystickDevice::kAxisLimit || event.value > sim::JoystickDevice::kAxisLimit)
                    throw std::invalid_argument("axis value " + std::to_string(event.value) + " is outside -32767..32767");
            } else if (word == "button") {
                event.kind = ScriptEvent::Kind::Button;
                event.number = parse_int(next_word(words, "button number"), "a button number");
                event.value = parse_int(next_word(words, "button value"), "a button value");
                if (event.value != 0 && event.value != 1)
                    throw std::invalid_argument("button value must be 1 (pressed) or 0 (released)");
            } else if (word == "enter") {
                event.kind = ScriptEvent::Kind::Enter;
            } else if (word == "unplug") {
                event.kind = ScriptEvent::Kind::Unplug;
            } else if (is_end) {
                std::string when;
                if (words >> when) {
                    const sim::Nanos t = parse_time(next_word(words, "time"));
                    if (when == "at") now = t;
                    else if (when == "after") now += t;
                    else throw std::invalid_argument("expected \"end\", \"end at T\" or \"end after T\"");
                }
                script.end_ = now;
            } else {
                throw std::invalid_argument("unknown word \"" + word + "\" (expected at, after, axis, button, enter, unplug or end)");
            }
            if (event.number < 0 || event.number > 255) throw std::invalid_argument("axis and button numbers run from 0 to 255");
            std::string extra;
            if (words >> extra) throw std::invalid_argument("unexpected \"" + extra + "\" at the end of the line");
            if (is_end) continue;
            if (script.end_ && event.at > *script.end_) throw std::invalid_argument("a line after the end of the script");
            script.events_.push_back(event);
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

sim::Nanos JoystickScript::last_time() const {
    sim::Nanos last = end_.value_or(0);
    for (const ScriptEvent& event : events_) last = std::max(last, event.at);
    return last;
}

bool JoystickScript::has_enter() const {
    return std::any_of(events_.begin(), events_.end(), [](const ScriptEvent& e) { return e.kind == ScriptEvent::Kind::Enter; });
}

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
