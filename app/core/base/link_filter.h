// The rule for incoming links: only the "nuvrel" scheme, and the same text again within 3 seconds of the
// last accepted one is dropped (a launch can deliver one link twice). Time comes from a monotonic clock.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class LinkFilter {
  public:
    using Clock = std::function<int64_t()>; // microseconds, monotonic
    static constexpr int64_t repeatWindowUs = 3'000'000;

    explicit LinkFilter(Clock clock = {});
    bool accept(const QString& link);

  private:
    Clock clock_;
    std::optional<QString> lastText_;
    int64_t lastAt_ = 0;
};

// Runs `action` once `ready()` holds: checked now, then every 250 ms, at most 20 retries; then dropped.
// `later(ms, fn)` schedules fn (a single-shot timer in the app, a virtual one in tests).
void whenReady(std::function<bool()> ready, std::function<void()> action,
               std::function<void(int, std::function<void()>)> later, int attempt = 0);
