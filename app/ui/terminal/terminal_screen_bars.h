// The two bars of a terminal page that follow the link state: the connecting banner above the terminal
// (spinner, "Connecting…" with the last error, "Now") and the ended bar below it ("Close" and the next
// step). They only show texts and report clicks.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// Cuts text to at most maxLines lines of width pixels in font, with an ellipsis at the end of the last.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer* timer_;
    int angle_ = 0;
};

class ConnectBanner : public QWidget {
    Q_OBJECT
  public:
    static constexpr int maxLines = 3;

    explicit ConnectBanner(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // What the label shows: the text cut to maxLines lines.
    QString shownText() const;
    QPushButton* nowButton() const { return now_; }

  signals:
    void nowClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    QString text_;
    QLabel* label_;
    QPushButton* now_;
};

class EndedBar : public QWidget {
    Q_OBJECT
  public:
    explicit EndedBar(QWidget* parent = nullptr);
    void setMainText(const QString& text);
    // The way to the agent's install page, for a session that ended because the server has no agent.
    void setHelpShown(bool shown);
    // The way to the trusted key, for a session that ended because a hop showed another key.
    void setKeyShown(bool shown);
    QPushButton* closeButton() const { return close_; }
    QPushButton* mainButton() const { return main_; }
    QPushButton* helpButton() const { return help_; }

  signals:
    void closeClicked();
    void mainClicked();
    void helpClicked();
    void keyClicked();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QPushButton* close_;
    QPushButton* help_;
    QPushButton* key_;
    QPushButton* main_;
};
