// The Windows toast notifier behind runner::Notifier: one ToastGeneric toast per notice (the text of
// runner/notice_text.h), shown through the notifier of the application user model id
// "Brendlow.NuvrelSSH" (ensureAppUserModelId registers it under HKCU\Software\Classes\AppUserModelId
// and sets it on the process, which unpackaged toasts need); activations are reported on system threads and
// come back through WindowTaskQueue::push(). It needs the WinRT headers that Debian's mingw-w64 lacks, so it
// is declared here and not built on this machine.
#pragma once

#include "runner/push_bridge.h"

namespace nuvrel::win32 {

class ToastNotifier final : public runner::Notifier {
  public:
    using Activated = std::function<void(std::uint64_t notice)>;
    explicit ToastNotifier(Activated activated);
    ~ToastNotifier() override;
    void show(const QString& title, const QString& body, std::uint64_t notice) override;

  private:
    struct Toasts; // the shown toasts, referenced until PushBridge releases their notice
    std::unique_ptr<Toasts> toasts_;
    Activated activated_;
};

} // namespace nuvrel::win32
