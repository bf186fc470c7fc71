// The updater of the phone builds. On the desktop there is no store to ask, so the one instance holds
// nothing and never announces a change; the host list still hands it to its update gate.
#pragma once

#include <QObject>

class MobileUpdater : public QObject {
    Q_OBJECT
  public:
    // The process-wide instance, made on first use and never destroyed.
    static MobileUpdater& instance();

  signals:
    void changed();

  private:
    MobileUpdater() = default;
};
