// What the host list puts around its content: it shows the child and redraws it whenever the phone
// builds' store-update service announces a change. That service stays idle on the desktop.
#pragma once

#include <QWidget>

class MobileUpdater;

class StoreUpdateGate : public QWidget {
    Q_OBJECT
  public:
    StoreUpdateGate(MobileUpdater& updater, QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

  private:
    QWidget* child_;
};
