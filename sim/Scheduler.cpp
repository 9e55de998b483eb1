/*
 * Queues actions by due time, moving overdue ones up to now, and runs them as the clock advances.
 */
#include "Scheduler.h"

namespace sim {

void Scheduler::at(Nanos when, std::function<void()> action) {
    events_.push(Event{when < now_ ? now_ : when, order_++, std::move(action)});
}

void Scheduler::advance_to(Nanos until) {
    while (!events_.empty() && events_.top().when <= until) {
        // Copied and popped before it runs, since the action may itself schedule events.
        Event event = events_.top();
        events_.pop();
        now_ = event.when;
        event.action();
    }
    if (until > now_) now_ = until;
}

}  // namespace sim
