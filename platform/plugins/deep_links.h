// DeepLinks: the stream of "nuvrel:" links that reach this instance — the one it was started with and
// those that later launches hand over. Links that arrive before anyone subscribed are kept (a few, the
// oldest dropped first) and go to the first subscriber. The platform part (finding the running
// instance) lives in the implementation; fakes call deliver().
#pragma once

#include "platform/plugins/export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT DeepLinks : public QObject {
    Q_OBJECT
  public:
    static constexpr int maxPendingLinks = 16;

    explicit DeepLinks(QObject* parent = nullptr);
    ~DeepLinks() override;

    using Listener = std::function<void(const QString& link)>;
    // Calls listener for every link from now on, on context's thread, until context is destroyed.
    // The links kept so far follow on the next turn of the event loop after the first subscription, to
    // whoever is subscribed by then; later subscribers get only later links.
    void subscribe(QObject* context, Listener listener);
    bool hasSubscriber() const { return subscribed_; }

  signals:
    // Every delivered link, after the first subscription.
    void linkReceived(const QString& link);
    // Another launch (with or without a link) was handed to this instance: bring the window forward.
    void activationRequested();

  protected:
    // Puts a link into the stream: to the listeners when someone subscribed, otherwise into the queue.
    void deliver(const QString& link);

  private:
    void flushPending();

    bool subscribed_ = false;
    std::deque<QString> pending_;
};

} // namespace nuvrel::plugins
