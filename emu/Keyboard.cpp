#include "Keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace emu {

namespace {

// The terminal's settings before raw mode, for every path that leaves:
// normal return, exit(), and the signals that kill the emulator outright
// (interrupt, terminate and hang-up end the run in order and come back here).
termios saved_settings;
volatile sig_atomic_t saved_fd = -1;
// Scroll region reset, cursor to the bottom row's start, clear it.
constexpr char kReleaseScreen[] = "\0337\033[r\0338";

void restore_terminal() {
    const int fd = saved_fd;
    if (fd < 0) return;
    tcsetattr(fd, TCSANOW, &saved_settings);
    [[maybe_unused]] ssize_t ignored = write(fd, kReleaseScreen, sizeof kReleaseScreen - 1);
    saved_fd = -1;
}

void restore_and_die(int signal) {
    restore_terminal();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

Keyboard::Keyboard() {
    tty_ = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty_ < 0) throw std::runtime_error(std::string("keyboard mode needs a terminal: ") + std::strerror(errno));
    if (tcgetattr(tty_, &saved_settings) != 0) throw std::runtime_error("keyboard mode needs a terminal: cannot read its settings");
    termios raw = saved_settings;
    // Keys one by one and unechoed, Ctrl-C as a key; output processing stays
    // on, so the program's line ends still return the cursor.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved_fd = tty_;
    std::atexit(restore_terminal);
    for (int signal : {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) ::signal(signal, restore_and_die);
    if (tcsetattr(tty_, TCSANOW, &raw) != 0) throw std::runtime_error("keyboard mode: cannot put the terminal in raw mode");
    winsize size{};
    if (ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_row > 2) rows_ = size.ws_row;
    if (rows_) {
        // Make room, then keep the bottom row out of the scrolling region.
        write_all(tty_, "\n\033[A\0337\033[1;" + std::to_string(rows_ - 1) + "r\0338");
    }
    initial_ = keys_.initial();
}

Keyboard::~Keyboard() {
    stop();
    release_screen();
    restore_terminal();
    if (tty_ >= 0) close(tty_);
}

void Keyboard::release_screen() {
    if (rows_) write_all(tty_, "\0337\033[" + std::to_string(rows_) + ";1H\033[2K\0338");
}

void Keyboard::start(int enter_fd) {
    enter_fd_ = enter_fd;
    running_ = true;
    draw();
    thread_ = std::thread([this] { loop(); });
}

void Keyboard::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void Keyboard::draw() {
    const std::string line = keys_.describe();
    if (rows_) write_all(tty_, "\0337\033[" + std::to_string(rows_) + ";1H\033[2K" + line + "\0338");
    else if (line != shown_) write_all(tty_, "\r\n[keys] " + line + "\r\n");  // a terminal of unknown size: a line of its own
    shown_ = line;
}

void Keyboard::loop() {
    while (running_) {
        pollfd wait_for{tty_, POLLIN, 0};
        const int ready = poll(&wait_for, 1, 100);
        if (ready <= 0) continue;
        unsigned char bytes[64];
        const ssize_t n = read(tty_, bytes, sizeof bytes);
        if (n <= 0) {
            quit_ = true;  // the terminal went away
            write_all(enter_fd_, "\n");
            changed_.notify_all();
            return;
        }
        for (ssize_t k = 0; k < n; ++k) {
            for (const KeyAction& action : keys_.feed(bytes[k])) {
                switch (action.kind) {
                    case KeyAction::Kind::Enter: write_all(enter_fd_, "\n"); break;
                    case KeyAction::Kind::Quit:
                        quit_ = true;
                        // The program may be waiting at its prompt; a line end lets it
                        // reach its next trapped call, where the emulator ends it.
                        write_all(enter_fd_, "\n");
                        break;
                    default: {
                        std::lock_guard<std::mutex> lock(mutex_);
                        pending_.push_back(action);
                        has_actions_ = true;
                    }
                }
            }
        }
        draw();
        changed_.notify_all();
        if (quit_) return;
    }
}

std::vector<KeyAction> Keyboard::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<KeyAction> actions(pending_.begin(), pending_.end());
    pending_.clear();
    has_actions_ = false;
    return actions;
}

void Keyboard::wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !pending_.empty() || quit_; });
}

}  // namespace emu
