/*
 * Turns the bytes of a terminal, one at a time, into axis, button, Enter and quit actions. Escape
 * sequences are followed across calls to feed, and other bytes go to key. The axis positions and
 * held buttons are remembered between bytes, so an action is returned only when something changes,
 * and describe can show the current state.
 */
#include "KeyMap.h"

#include <cstdio>
#include <cstdlib>

namespace emu {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kInterrupt = 0x03;  // Ctrl-C arrives as a byte in raw mode
constexpr unsigned char kEndOfText = 0x04;  // Ctrl-D

}  // namespace

// Reports the three axes as they stand now, so a receiver can start from the same positions;
// buttons are not included.
std::vector<KeyAction> KeyMap::initial() const {
    std::vector<KeyAction> actions;
    for (int axis = 0; axis < 3; ++axis) actions.push_back({KeyAction::Kind::Axis, axis, axes_[axis]});
    return actions;
}

std::vector<KeyAction> KeyMap::push(int axis, int direction) {
    // Towards the key's side by one notch: from the far side to the centre,
    // from the centre to full. Key repeat while a key is held changes nothing more.
    int& value = axes_[axis];
    const int before = value;
    // A negative product means the axis is on the opposite side. From kFull with direction -1, the
    // first press gives 0 and the second -kFull. This needs direction to be 1 or -1.
    if (value * direction < 0) value = 0;
    else value = direction * kFull;
    if (value == before) return {};
    return {{KeyAction::Kind::Axis, axis, value}};
}

std::vector<KeyAction> KeyMap::feed(unsigned char byte) {
    if (escape_ == 1) {
        // Terminals send arrows as ESC [ A or ESC O A depending on their cursor key mode, so both
        // introducers lead to the final byte.
        escape_ = (byte == '[' || byte == 'O') ? 2 : 0;
        return {};
    }
    if (escape_ == 2) {
        // F5, for example, arrives as ESC [ 1 5 ~. Staying in the sequence keeps its 5 from
        // toggling button 5.
        if (byte >= '0' && byte <= '9') return {};  // parameters of a longer sequence
        escape_ = 0;
        switch (byte) {
            case 'A': return push(1, -1);  // stick forward reads negative on axis 1
            case 'B': return push(1, 1);
            case 'C': return push(0, 1);
            case 'D': return push(0, -1);
        }
        return {};
    }
    if (byte == kEscape) {
        escape_ = 1;
        return {};
    }
    return key(byte);
}

std::vector<KeyAction> KeyMap::key(unsigned char byte) {
    switch (byte) {
        case 'w': case 'W': return push(1, -1);
        case 's': case 'S': return push(1, 1);
        case 'd': case 'D': return push(0, 1);
        case 'a': case 'A': return push(0, -1);
        case '+': case '=': case '-': {
            int& step = axes_[kStepAxis];
            const int before = step;
            step += byte == '-' ? -kStepNotch : kStepNotch;
            // The step is clamped to plus or minus kFull, and a press at the limit yields no
            // action.
            if (step > kFull) step = kFull;
            if (step < -kFull) step = -kFull;
            if (step == before) return {};
            return {{KeyAction::Kind::Axis, kStepAxis, step}};
        }
        // Centres axes 0 and 1 and releases the held buttons, but leaves the step axis where it
        // was set.
        case ' ': {
            std::vector<KeyAction> actions;
            for (int axis = 0; axis < 2; ++axis)
                if (axes_[axis] != 0) {
                    axes_[axis] = 0;
                    actions.push_back({KeyAction::Kind::Axis, axis, 0});
                }
            for (int button : kButtons)
                if (held_[button]) {
                    held_[button] = false;
                    actions.push_back({KeyAction::Kind::Button, button, 0});
                }
            return actions;
        }
        case '\r': case '\n': return {{KeyAction::Kind::Enter}};
        case 'q': case 'Q': case kInterrupt: case kEndOfText: return {{KeyAction::Kind::Quit}};
    }
    // The digit is the button number, except that 0 means 10; 8 gives none. A button added here
    // must also be in kButtons, or space would not release it and describe would not list it.
    const int button = byte == '0' ? 10 : (byte >= '3' && byte <= '9' && byte != '8') ? byte - '0' : -1;
    if (button < 0) return {};
    // A terminal reports no key release, so one press holds the button and the next lets it go.
    held_[button] = !held_[button];
    return {{KeyAction::Kind::Button, button, held_[button] ? 1 : 0}};
}

std::string KeyMap::describe() const {
    char line[160];
    // The figure in brackets drops the sign and the last digit: a step of -255 shows 25.
    std::snprintf(line, sizeof line, "stick X %+6d Y %+6d  step %+6d (Pas %d)  held:", axes_[0], axes_[1], axes_[kStepAxis],
                  std::abs(axes_[kStepAxis] / 10));
    std::string text = line;
    bool any = false;
    for (int button : kButtons)
        if (held_[button]) {
            text += " B" + std::to_string(button);
            any = true;
        }
    if (!any) text += " none";
    return text + "   | arrows/WASD stick, space let go, +/- step, 3-7 9 0 buttons (0 is B10), Enter, q quit";
}

}  // namespace emu
