// The home screen: the saved hosts. For now it lists their names; the full host list replaces it.
#pragma once

#include "app/ui/kit/screen.h"

class AppState;
class QListWidget;
class QLabel;
namespace kit {
class Navigator;
}

class HostsScreen : public kit::Screen {
    Q_OBJECT
public:
    explicit HostsScreen(AppState& state, QWidget* parent = nullptr);

    // Routes an incoming link (pairing or device link) on the given navigator.
    static void pairLink(AppState& state, kit::Navigator& navigator, const QString& link);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();

    AppState& state_;
    QLabel* title_;
    QLabel* empty_;
    QListWidget* list_;
};
