/*
 * Builds the small widgets of the host form: a labelled text field with a note and an error line,
 * a row of exclusive segment buttons, a check box with a caption below, a collapsible section, a
 * clickable row, and a helper for a monospaced font. The compound widgets create their children in
 * the constructor and afterwards only change texts, styles and visibility. Segments and Section
 * keep their look in step with their checked state: Segments restyles on every click and on
 * setCurrent, and Section sends both header clicks and direct calls through setExpanded.
 */
#include "app/ui/kit/host_form_widgets.h"

#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace hostform {

TextField::TextField(QWidget* parent)
    : QWidget(parent), label_(kit::plainLabel({}, this)), edit_(new QLineEdit(this)),
      note_(kit::plainLabel({}, this)), error_(kit::plainLabel({}, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    note_->setWordWrap(true);
    error_->setWordWrap(true);
    kit::setTextRole(note_, kit::TextRole::caption);
    kit::setTextRole(error_, kit::TextRole::error);
    // Makes a mnemonic in the label move the focus to the edit.
    label_->setBuddy(edit_);
    edit_->setMinimumHeight(30);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addWidget(note_);
    layout->addWidget(error_);
    // The note stays hidden until setNote gives it a text.
    note_->hide();
    kit::reserveLine(error_);
    error_->hide();
}

void TextField::setLabel(const QString& text) {
    kit::setPlainText(label_, text);
    edit_->setAccessibleName(text);
}

void TextField::setNote(const QString& text) {
    kit::setPlainText(note_, text);
    note_->setVisible(!text.isEmpty());
}

void TextField::setError(const std::optional<QString>& error) {
    // No value hides the error and clears the invalid mark; an empty string still counts as an
    // error, showing an empty line and marking the field invalid.
    kit::setPlainText(error_, error.value_or(QString()));
    error_->setVisible(error.has_value());
    kit::setInvalid(edit_, error.has_value());
}

Segments::Segments(int count, QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int i = 0; i < count; ++i) {
        auto* b = kit::makeButton({}, kit::ButtonStyle::outlined, this);
        b->setCheckable(true);
        // Each button's id is its index, so ids, current() and button() all use the same numbers.
        group_->addButton(b, i);
        buttons_.push_back(b);
        layout->addWidget(b, 1);
    }
    // Exclusive: at most one button is checked. Until a click or setCurrent none is, and current()
    // returns -1.
    group_->setExclusive(true);
    // idClicked comes only from user clicks, not from setChecked, so setCurrent restyles on its
    // own and emits nothing.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        restyle();
        emit chosen(id);
    });
}

void Segments::setTexts(const QStringList& texts) {
    // Stops at the shorter of the two lists; surplus texts or buttons are ignored.
    for (size_t i = 0; i < buttons_.size() && i < static_cast<size_t>(texts.size()); ++i)
        buttons_[i]->setText(kit::escapeMnemonics(texts[static_cast<int>(i)]));
}

int Segments::current() const {
    return group_->checkedId();
}

void Segments::setCurrent(int index) {
    // An unknown index leaves the checked button as it is, though the buttons are still restyled.
    if (auto* b = group_->button(index)) b->setChecked(true);
    restyle();
}

QAbstractButton* Segments::button(int index) const {
    return index >= 0 && static_cast<size_t>(index) < buttons_.size() ? buttons_[static_cast<size_t>(index)]
                                                                      : nullptr;
}

void Segments::restyle() {
    // The checked button is filled, every other one outlined.
    for (auto* b : buttons_)
        kit::setButtonStyle(b, b->isChecked() ? kit::ButtonStyle::filled : kit::ButtonStyle::outlined);
}

SwitchRow::SwitchRow(QWidget* parent)
    : QWidget(parent), box_(new QCheckBox(this)), subtitle_(kit::plainLabel({}, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    subtitle_->setWordWrap(true);
    subtitle_->setIndent(24);
    kit::setTextRole(subtitle_, kit::TextRole::caption);
    box_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); // clicks land on its text, not beside it
    layout->addWidget(box_);
    layout->addWidget(subtitle_);
}

void SwitchRow::setTexts(const QString& title, const QString& subtitle) {
    box_->setText(kit::escapeMnemonics(title));
    kit::setPlainText(subtitle_, subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

Section::Section(QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), subtitle_(kit::plainLabel({}, this)),
      body_(new QWidget(this)), bodyLayout_(new QVBoxLayout(body_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    header_->setCheckable(true);
    header_->setAutoRaise(true);
    header_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont f = header_->font();
    f.setBold(true);
    header_->setFont(f);
    subtitle_->setWordWrap(true);
    kit::setTextRole(subtitle_, kit::TextRole::caption);
    bodyLayout_->setContentsMargins(8, 4, 0, 4);
    bodyLayout_->setSpacing(4);
    layout->addWidget(header_);
    layout->addWidget(subtitle_);
    layout->addWidget(body_);
    // Starts collapsed, matching the unchecked header and its right arrow.
    body_->hide();
    connect(header_, &QToolButton::toggled, this, &Section::setExpanded);
}

void Section::setTexts(const QString& title, const QString& subtitle) {
    header_->setText(kit::escapeMnemonics(title));
    kit::setPlainText(subtitle_, subtitle);
}

bool Section::isExpanded() const {
    // isVisibleTo(this) reflects the section's own state: it is true while expanded even when the
    // section or its window is hidden.
    return body_->isVisibleTo(this);
}

void Section::setExpanded(bool expanded) {
    if (header_->isChecked() != expanded) header_->setChecked(expanded); // comes back here through toggled
    // The arrow points down while expanded and right while collapsed.
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    body_->setVisible(expanded);
}

QAbstractButton* Section::header() const {
    return header_;
}

Row::Row(QWidget* parent) : kit::Tile(kit::TileDensity::compact, parent) {
    // A compact tile that reacts to clicks over its whole area.
    setClickable(true);
}

QFont monospaced(const QWidget* like) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-pitch font at the point size of `like`'s font, so monospaced text matches
    // the size of the text around it.
    f.setPointSizeF(like->font().pointSizeF());
    return f;
}

} // namespace hostform
