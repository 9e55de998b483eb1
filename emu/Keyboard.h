// Keyboard mode: the terminal in raw mode, a thread that turns key presses
// into joystick actions for the emulator, and the bottom line of the screen
// kept for what the stick holds. The terminal is put back on every way out.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeyMap.h"

namespace emu {

class Keyboard {
public:
    // Opens the controlling terminal; throws std::runtime_error if there is none.
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // `enter_fd` is the program's standard input: ENTER and quitting write to it.
    void start(int enter_fd);
    void stop();

    // Stick and button actions not yet applied, oldest first.
    std::vector<KeyAction> take();
    bool has_actions() const { return has_actions_.load(std::memory_order_relaxed); }
    bool quit() const { return quit_.load(); }
    // Blocks until an action or quitting, at most `ms` milliseconds.
    void wait(int ms);
    const std::vector<KeyAction>& initial() const { return initial_; }

private:
    void loop();
    void draw();
    void release_screen();

    int tty_ = -1;
    int enter_fd_ = -1;
    int rows_ = 0;
    KeyMap keys_;
    std::string shown_;
    std::vector<KeyAction> initial_;
    std::thread thread_;
    std::atomic<bool> running_{false}, quit_{false}, has_actions_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<KeyAction> pending_;
};

}  // namespace emu
