// The snippets sheet of a terminal tab: one row per saved snippet (select: run it; press and hold: type it
// without Enter; edit and delete buttons), then "Add snippet", which opens the snippet editor. Changes are
// saved at once and the sheet shows them in place; choosing a snippet closes the sheet with the choice.
#pragma once

#include "app/core/hosts/snippet.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QTimer>
#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QVBoxLayout;

struct SnippetChoice {
    Snippet snippet;
    bool run = true; // followed by Return
};

// One snippet: a click is a tap, a press held for the platform's hold interval (or a right click) a hold.
class SnippetRow : public QFrame {
    Q_OBJECT
  public:
    SnippetRow(const Snippet& snippet, QWidget* parent = nullptr);
    QLabel* nameLabel() const { return name_; }
    QLabel* commandLabel() const { return command_; }

  signals:
    void tapped();
    void held();
    void editClicked();
    void deleteClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* name_;
    QLabel* command_;
    QTimer hold_;
    bool pressed_ = false;
};

class SnippetsSheet : public kit::Screen {
    Q_OBJECT
  public:
    explicit SnippetsSheet(AppState& state, QWidget* parent = nullptr);

    std::vector<SnippetRow*> rows() const;
    QWidget* addRow() const { return add_; }
    QCoro::Task<void> remove(size_t index);
    QCoro::Task<void> add();
    QCoro::Task<void> edit(size_t index);

  private:
    void rebuild();
    QCoro::Task<void> saved();

    AppState& state_;
    QVBoxLayout* list_;
    QWidget* add_ = nullptr;
};

// The snippet editor: "Name" and "Command"; Save with an empty command does nothing.
class SnippetEditor : public kit::Dialog {
    Q_OBJECT
  public:
    explicit SnippetEditor(const std::optional<Snippet>& existing = std::nullopt, QWidget* parent = nullptr);
    QLineEdit* name() const { return name_; }
    QLineEdit* command() const { return command_; }
    void save();

  private:
    QLineEdit* name_;
    QLineEdit* command_;
};

// A new snippet, or the edited copy of `existing`; none when cancelled.
QCoro::Task<std::optional<Snippet>> editSnippet(QWidget* context,
                                                std::optional<Snippet> existing = std::nullopt);
// Shows the sheet over `context`; the chosen snippet, or none when it was closed without a choice.
QCoro::Task<std::optional<SnippetChoice>> showSnippets(QWidget* context, AppState& state);
