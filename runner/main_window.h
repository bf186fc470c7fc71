// MainWindow: the runner's one top-level window, "Nuvrel SSH", 1100 x 720 logical pixels at (10, 10),
// never smaller than 640 x 480. Its central area is the engine's root host. Closing asks the engine
// (the application may keep the window open).
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>

namespace nuvrel::engine {
class Engine;
}

namespace nuvrel::runner {

class MainWindow final : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr QPoint defaultOrigin{10, 10};
    static constexpr QSize defaultSize{1100, 720};
    static constexpr QSize minimumWindowSize{640, 480};

    explicit MainWindow(engine::Engine& engine, QWidget* parent = nullptr);

    QWidget* rootHost() const { return host_; }
    // Another launch was handed to us: show the window in front.
    void bringToFront();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void askToClose();

    engine::Engine& engine_;
    QWidget* host_;
    bool closeAllowed_ = false;
    bool asking_ = false;
};

} // namespace nuvrel::runner
