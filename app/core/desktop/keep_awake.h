// Keeping the display awake while terminals are open: one count shared by every terminal screen of the
// application (the app makes one and hands it to its screens). The first screen that counts switches the
// platform service on, the last one switches it off.
#pragma once

#include <functional>

class KeepAwake {
  public:
    using Switch = std::function<void(bool on)>;

    // The platform service; one that only logs (this machine has no display service) when empty.
    explicit KeepAwake(Switch service = {});

    int count() const { return count_; }
    // Adds one screen; switches on when the count was 0.
    void acquire();
    // Removes one screen; switches off (and settles at 0) when the count was 1 or has fallen below 0.
    void release();

  private:
    Switch service_;
    int count_ = 0;
};
