/*
 * Implements LinkFilter's scheme check and repeat suppression, and whenReady's bounded polling
 * through a scheduler the caller supplies.
 */
#include "app/core/base/link_filter.h"

#include <QUrl>
#include <chrono>

LinkFilter::LinkFilter(Clock clock) : clock_(std::move(clock)) {
    // When no clock is given, steady_clock's time since its epoch in microseconds is used; only
    // differences between readings matter.
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

bool LinkFilter::accept(const QString& link) {
    // Exactly "nuvrel": QUrl folds the scheme to lower case, so the text itself is compared.
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon < 0 || QStringView(link).left(colon) != QLatin1String("nuvrel") || !QUrl(link).isValid())
        return false;
    const int64_t now = clock_();
    // Example: the same link at 1,000,000 µs and again at 3,500,000 µs is 2.5 s apart and is
    // dropped. A dropped repeat leaves lastAt_ alone, so the window counts from the accepted link.
    if (lastText_ && *lastText_ == link && now - lastAt_ < repeatWindowUs) return false;
    lastText_ = link;
    lastAt_ = now;
    return true;
}

void whenReady(std::function<bool()> ready, std::function<void()> action,
               std::function<void(int, std::function<void()>)> later, int attempt) {
    if (ready()) {
        action();
        return;
    }
    if (attempt >= 20) return;
    later(250, [ready = std::move(ready), action = std::move(action), later, attempt]() mutable {
        whenReady(std::move(ready), std::move(action), later, attempt + 1);
    });
}
