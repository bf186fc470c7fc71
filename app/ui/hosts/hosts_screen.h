// The home screen: the saved hosts in their stored order with a search field, a tap to open a host, each
// host's menu (sessions and new session of agent hosts, edit, delete), the empty state with the way to the
// agent's help, the floating "Add server" button with its sheet, and a key
// button for this device's public key dialog (which the settings page opens too). It holds no state of its
// own: it reads AppState::hosts and is redrawn whenever the state changes.
#pragma once

#include "app/core/hosts/host.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class AppState;
class HostListModel;
class HostListView;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
namespace kit {
class Navigator;
}

class HostsScreen : public kit::Screen {
    Q_OBJECT
  public:
    explicit HostsScreen(AppState& state, QWidget* parent = nullptr);
    ~HostsScreen() override;

    // Routes an incoming link (pairing or device link) on the given navigator; a pairing link asks first.
    static void pairLink(AppState& state, kit::Navigator& navigator, const QString& link);
    // Pairs from a pasted, scanned or linked code over `context`; `confirm` asks "Add server" first.
    static QCoro::Task<void> pair(QWidget* context, AppState& state, QString code, bool confirm = false);
    // Opens the "Device public key" dialog over `context`.
    static void showDeviceKey(QWidget* context, AppState& state);

    // The "Add server" sheet, then the chosen action.
    QCoro::Task<void> add();
    // An action value of the sheet ("manual").
    QCoro::Task<void> runAddAction(QString action);
    // "Connect with phone": the link-code screen; received servers are merged there after the user's review.
    QCoro::Task<void> showLink();
    // The action values of a host's menu, in menu order, and running one ("edit", "delete").
    static QStringList hostActions(const Host& host);
    static QString hostActionText(const QString& action);
    QCoro::Task<void> runHostAction(HostPtr host, QString action);
    QCoro::Task<bool> confirmDelete(HostPtr host);
    // Taps a host: asks for a terminal on it through openHost.
    void tap(HostPtr host);

    HostListModel* model() const { return model_; }
    HostListView* list() const { return list_; }
    QLineEdit* search() const { return search_; }
    QPushButton* addButton() const { return fab_; }
    QToolButton* settingsButton() const { return settings_; }
    // Pushes the settings page.
    void openSettings();
    QWidget* emptyState() const { return empty_; }
    QPushButton* emptyLinkButton() const { return emptyLink_; }
    QLabel* noMatch() const { return noMatch_; }
    // The notice of store files kept aside at start-up; it stays until its close button is pressed.
    QWidget* setAsideNotice() const { return setAsideNotice_; }
    QLabel* setAsideText() const { return setAsideText_; }
    QPushButton* setAsideDismiss() const { return setAsideDismiss_; }
    // The host's menu, built for showing at a point (the caller owns it).
    QMenu* makeHostMenu(HostPtr host, QWidget* parent);

  signals:
    // The user asked for a terminal on `host`.
    void openHost(HostPtr host);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void retranslate();
    void placeAddButton();
    void showHostMenu(int row, QPoint globalPos);

    AppState& state_;
    QLabel* title_;
    QToolButton* deviceKey_;
    QToolButton* settings_;
    QLineEdit* search_;
    QStackedWidget* pages_;
    QWidget* empty_;
    QLabel* emptyTitle_;
    QLabel* emptyText_;
    QPushButton* emptyHelp_;
    QPushButton* emptyLink_;
    QLabel* noMatch_;
    HostListModel* model_;
    HostListView* list_;
    QPushButton* fab_;
    QWidget* setAsideNotice_;
    QLabel* setAsideText_;
    QPushButton* setAsideDismiss_;
};
