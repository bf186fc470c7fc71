// A full page that reads a code shown by the agent on a server through a camera QR scanner and closes
// with the first "nuvrel://" text it detects. The scanner is a platform part behind CodeScanner; this
// platform has none, so the "Add server" sheet never offers the page.
#pragma once

#include "app/ui/kit/screen.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A camera QR scanner: a view of the camera and a stream of detections, each the codes seen in one
// picture, in the scanner's order, with their text when they hold one.
class CodeScanner {
  public:
    using Detection = std::vector<std::optional<QString>>;
    virtual ~CodeScanner() = default;
    // The camera picture, made once and owned by the caller.
    virtual QWidget* makeView(QWidget* parent) = 0;
    // Called for every detection until the scanner is destroyed.
    virtual void onDetection(std::function<void(const Detection&)> handler) = 0;
};

class ScanScreen : public kit::Screen {
    Q_OBJECT
  public:
    // Without a scanner the page shows an empty camera area.
    explicit ScanScreen(std::unique_ptr<CodeScanner> scanner, QWidget* parent = nullptr);
    ~ScanScreen() override;

    // One detection; the first "nuvrel://" text ends the page with it, once.
    void detected(const CodeScanner::Detection& codes);
    bool done() const { return done_; }

  private:
    std::unique_ptr<CodeScanner> scanner_;
    bool done_ = false;
};
