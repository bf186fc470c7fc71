// The "Add server" sheet of the home screen: one entry per way of adding a server that exists in this
// build; it closes with the entry's action value ("manual", ...) or with nothing when dismissed.
#pragma once

#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

class AppState;

class AddServerSheet : public kit::Screen {
    Q_OBJECT
  public:
    // `offerPutty`: whether PuTTY's saved sessions can be read on this system.
    AddServerSheet(AppState& state, bool offerPutty, QWidget* parent = nullptr);
    // The action values of the entries shown, top to bottom.
    std::vector<QString> actions() const;

  private:
    QWidget* addEntry(const QString& action, const QString& title, const QString& subtitle);
    // "Browsers" stays reachable while a grant lasts, agent hosts or not.
    QCoro::Task<void> showBrowsersIfGranted(AppState& state);
    std::vector<std::pair<QString, QWidget*>> entries_;
    QWidget* browsers_ = nullptr;
};
