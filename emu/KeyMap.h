// The keys that play the joystick in keyboard mode and what the stick holds
// as a result. A terminal reports presses, not releases, so the stick moves
// in notches (full one way, centre, full the other way) and a button key
// holds its button until it is pressed again.
#pragma once
#include <string>
#include <vector>

namespace emu {

struct KeyAction {
    enum class Kind { Axis, Button, Enter, Quit } kind;
    int number = 0;
    int value = 0;
};

class KeyMap {
public:
    static constexpr int kFull = 32767;
    static constexpr int kStepNotch = 1000;   // step axis change per + or -
    static constexpr int kStartStep = 1000;   // a step of 100 machine units to begin with
    static constexpr int kStepAxis = 2;
    static constexpr int kButtons[] = {3, 4, 5, 6, 7, 9, 10};

    // What the stick holds before any key: the device starts from these.
    std::vector<KeyAction> initial() const;
    // One byte from the terminal; escape sequences are collected across calls.
    std::vector<KeyAction> feed(unsigned char byte);
    // One line of what is held, and the keys.
    std::string describe() const;

private:
    std::vector<KeyAction> push(int axis, int direction);
    std::vector<KeyAction> key(unsigned char byte);

    int axes_[3] = {0, 0, kStartStep};
    bool held_[11] = {};
    int escape_ = 0;  // 0 none, 1 after ESC, 2 after ESC [ or ESC O
};

}  // namespace emu
