// "Connect with phone": this desktop as the new device. It shows a link code and its QR code, waits for
// another device to deposit servers in the relay mailbox, lists what arrived for the user to review, and
// merges only the servers the user ticks. It closes with the host to open (HostPtr, possibly null) or with
// nothing when the user leaves or declines. The host list opens it.
#pragma once

#include "app/core/link/link_payload.h"
#include "app/core/link/link_receiver.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

class AppState;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QrCodeView;

class ShowLinkScreen : public kit::Screen {
    Q_OBJECT
  public:
    // The receiver's options are the defaults over the state's relay when empty.
    explicit ShowLinkScreen(AppState& state, std::optional<LinkReceiver::Options> options = {},
                            QWidget* parent = nullptr);
    ~ShowLinkScreen() override;

    LinkReceiver* receiver() const { return receiver_; }
    enum class View { waiting, code, problem, review };
    View view() const;
    QrCodeView* qr() const { return qr_; }
    QLabel* codeLabel() const { return code_; }
    QLabel* validFor() const { return validFor_; }
    QLabel* problemText() const { return problem_; }
    QPushButton* newCodeButton() const { return newCode_; }
    const std::vector<QCheckBox*>& reviewBoxes() const { return boxes_; }
    QLabel* mergeError() const { return mergeError_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* declineButton() const { return decline_; }

    // The review's answer: merges the ticked servers, or none.
    QCoro::Task<void> acceptSelected();
    void decline();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void redraw();
    void buildReview();
    // The indexes of the new servers a new server's way goes through, nearest first.
    std::vector<size_t> reviewChain(size_t i) const;
    void reviewTicked(size_t i, bool on);
    void leave();
    QWidget* messageContext();

    AppState& state_;
    LinkReceiver* receiver_;
    QStackedWidget* pages_;
    QLabel* title_;
    QLabel* scanHint_;
    QrCodeView* qr_;
    QLabel* noCamera_;
    QLabel* code_;
    QLabel* validFor_;
    QLabel* waiting_;
    QLabel* note_;
    QLabel* problem_;
    QLabel* purpose_;
    QLabel* problemPhone_;
    QLabel* problemNote_;
    QPushButton* newCode_;
    QLabel* reviewTitle_;
    QLabel* reviewHint_;
    QVBoxLayout* reviewList_;
    QLabel* mergeError_;
    QPushButton* accept_;
    QPushButton* decline_;
    std::vector<LinkMergeStep> plan_;
    std::vector<QCheckBox*> boxes_;
    bool reviewBuilt_ = false;
    bool merging_ = false;
};

// The review's lines for one received server: name and address, fingerprint, what it does to the saved hosts.
QString reviewText(const LinkMergeStep& step);
// "m:ss" of a number of seconds.
QString linkCountdown(qint64 seconds);
