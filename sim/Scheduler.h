// Virtual time for the simulated bench: a clock in nanoseconds and the events
// due on it, run strictly in time order.
#pragma once
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace sim {

using Nanos = uint64_t;
constexpr Nanos kMicro = 1000;
constexpr Nanos kMilli = 1000 * kMicro;
constexpr Nanos kSecond = 1000 * kMilli;

class Scheduler {
public:
    Nanos now() const { return now_; }
    void at(Nanos when, std::function<void()> action);
    void after(Nanos delay, std::function<void()> action) { at(now_ + delay, std::move(action)); }
    bool pending() const { return !events_.empty(); }
    Nanos next() const { return events_.top().when; }
    // Runs every event due up to `until`, each at its own time, then sets the clock to `until`.
    void advance_to(Nanos until);
    void advance_by(Nanos delay) { advance_to(now_ + delay); }

private:
    struct Event {
        Nanos when;
        uint64_t order;  // ties run in the order they were scheduled
        std::function<void()> action;
        bool operator>(const Event& other) const {
            return when != other.when ? when > other.when : order > other.order;
        }
    };
    Nanos now_ = 0;
    uint64_t order_ = 0;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
};

}  // namespace sim
