/*
 * Builds the agent help page as one scrolling column of read-only widgets: numbered steps, texts,
 * command boxes with a copy button, collapsed sections for each distribution and troubleshooting
 * topic, and a warning frame. Command strings carry a {download-host} placeholder that
 * withDownloadHost fills before display, and copyableCommand cuts off a trailing comment, so a box
 * shows the comment while the clipboard gets the bare command. The constructor is the only place
 * widgets are created; afterwards only the sections open and close and Copy writes to the
 * clipboard.
 */
#include "app/ui/terminal/agent_help_screen.h"

#include "app/core/update/update_host.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/theme.h"
#include "app/ui/kit/title_bar.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>

// Looks for three spaces followed by '#'; a '#' with fewer spaces before it stays in the command.
// Example: "sudo ufw allow OpenSSH   # firewalld: ..." gives "sudo ufw allow OpenSSH" with no
// trailing spaces, because the cut lands before them. Without the marker the command comes back
// whole.
QString copyableCommand(const QString& command) {
    const qsizetype comment = command.indexOf(QLatin1String("   #"));
    return comment < 0 ? command : command.left(comment);
}

// Every occurrence of the placeholder is replaced, and the command is read as UTF-8.
QString withDownloadHost(const char* command) {
    return QString::fromUtf8(command).replace(QLatin1String("{download-host}"),
                                              QLatin1String(nuvrel::updateHost));
}

namespace {

constexpr double commandPointSize = 12.5;

// Used twice, once in the first step's box and once in the section for the remaining
// distributions; both places pass it through withDownloadHost.
const char* const installCmd = "curl -fsSL https://{download-host}/nuvrel-ssh/install.sh | sh";

// Every text on the page goes through here, so long translations wrap instead of widening the
// column.
QLabel* text(const QString& s, QWidget* parent, kit::TextRole role = kit::TextRole::body) {
    auto* l = kit::plainLabel(s, parent);
    l->setWordWrap(true);
    kit::setTextRole(l, role);
    return l;
}

// One command in a rounded box, selectable, with a copy button.
QWidget* commandBox(const QString& command, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("command"));
    box->setFrameShape(QFrame::StyledPanel);
    // The rule is scoped to QFrame#command, so the border and background stay on the box and do
    // not reach the label and button inside it.
    box->setStyleSheet(QStringLiteral("QFrame#command { border: 1px solid palette(mid); border-radius: 8px; "
                                      "background: palette(alternate-base); }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 6, 4, 6);
    auto* label = kit::plainLabel(command, box);
    label->setObjectName(QStringLiteral("commandText"));
    QFont mono = hostform::monospaced(label);
    mono.setPointSizeF(commandPointSize);
    label->setFont(mono);
    label->setWordWrap(true);
    // Mouse and keyboard selection lets the user copy part of a command, while the button copies
    // the whole command without its comment.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(label, 1);
    auto* copy = new QToolButton(box);
    copy->setObjectName(QStringLiteral("copy"));
    const TerminalTexts l;
    copy->setText(l.selectionCopy());
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setToolTip(l.selectionCopy());
    copy->setAccessibleName(l.selectionCopy());
    // The displayed command is captured by value and trimmed only at click time; with the box as
    // the context object, the connection ends when the box is destroyed.
    QObject::connect(copy, &QToolButton::clicked, box, [box, command] {
        QGuiApplication::clipboard()->setText(copyableCommand(command));
        kit::showMessage(box, TerminalTexts().selectionCopied());
    });
    row->addWidget(copy, 0, Qt::AlignTop);
    return box;
}

// A step: its number in a small circle, then its title.
QWidget* step(int number, const QString& title, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 8, 0, 0);
    auto* circle = kit::plainLabel(QString::number(number), w);
    // A 24 by 24 label with a 12 px corner radius is what makes the number's background a circle.
    circle->setFixedSize(24, 24);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("border-radius: 12px; background: palette(highlight); "
                                         "color: palette(highlighted-text); font-weight: bold;"));
    row->addWidget(circle);
    auto* t = text(title, w, kit::TextRole::title);
    row->addWidget(t, 1);
    return w;
}

// A row that opens on a click: closed it shows its title, opened its text, a note and its commands.
hostform::Section* opening(const QString& title, const QString& body, const QString& note,
                           std::initializer_list<const char*> commands, QWidget* parent) {
    // All sections share the object name "trouble". An empty body or note adds no label, so a
    // section with only a note or only commands shows no blank line. Every section starts
    // collapsed.
    auto* s = new hostform::Section(parent);
    s->setObjectName(QStringLiteral("trouble"));
    s->setTexts(title, {});
    if (!body.isEmpty()) s->body()->addWidget(text(body, s));
    if (!note.isEmpty()) s->body()->addWidget(text(note, s, kit::TextRole::caption));
    for (const char* c : commands)
        s->body()->addWidget(commandBox(withDownloadHost(c), s));
    s->setExpanded(false);
    return s;
}

QWidget* warning(const QString& s, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("rootWarning"));
    // The error colour is chosen once, from the brightness of the parent's palette, and written
    // into the style sheet by name, so this border keeps that colour for the frame's life.
    const QColor error = kit::errorColor(kit::brightnessOf(parent->palette()));
    box->setStyleSheet(
        QStringLiteral("QFrame#rootWarning { border: 1px solid %1; border-radius: 8px; }").arg(error.name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    auto* sign = kit::plainLabel(QStringLiteral("⚠"), box);
    kit::setTextRole(sign, kit::TextRole::error);
    // Top alignment keeps the sign beside the first line when the warning text wraps.
    row->addWidget(sign, 0, Qt::AlignTop);
    row->addWidget(text(s, box, kit::TextRole::error), 1);
    return box;
}

} // namespace

// scroll_ is created in the initializer list, so page() returns it from the start; its widget is
// set only at the end of the constructor.
AgentHelpScreen::AgentHelpScreen(QWidget* parent) : kit::Screen(parent), scroll_(new QScrollArea(this)) {
    setObjectName(QStringLiteral("agentHelp"));
    const Texts<CommonTexts, SessionsTexts> l;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new kit::TitleBar(this);
    bar->setBackText(l.commonBack());
    connect(bar->back(), &QToolButton::clicked, this, [this] { dismiss(); });
    kit::setPlainText(bar->title(), l.agentHelpTitle());
    bar->title()->setObjectName(QStringLiteral("screenTitle"));
    outer->addWidget(bar);

    scroll_->setFrameShape(QFrame::NoFrame);
    // Together with setWidgetResizable, the content follows the viewport's width, so long commands
    // wrap instead of scrolling sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    auto* content = new QWidget(scroll_);
    // The column is at most 760 wide; the horizontal layout below keeps it in the middle of wider
    // viewports.
    content->setMaximumWidth(760);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(10);
    auto add = [column](QWidget* w) { column->addWidget(w); };

    add(text(l.agentHelpIntro(), content));
    add(step(1, l.agentHelpInstallStep(), content));
    add(text(l.agentHelpInstallText(), content));
    add(commandBox(withDownloadHost(installCmd), content));
    add(text(l.agentHelpInstallNote(), content, kit::TextRole::caption));
    auto* packages = text(l.agentHelpPackages(), content);
    // The heading takes the label's own font and changes only its weight, so size and family stay
    // as the text role set them.
    QFont heading = packages->font();
    heading.setWeight(QFont::DemiBold);
    packages->setFont(heading);
    add(packages);
    // The apt section has only a note and three commands in order: fetch the key, add the source
    // that names that key, then update and install.
    add(opening(
        QStringLiteral("Debian / Ubuntu / Mint / Raspberry Pi OS"), {}, l.agentHelpAptNote(),
        {"curl -fsSL https://{download-host}/nuvrel-ssh/nuvrel-ssh.gpg | sudo tee "
         "/usr/share/keyrings/nuvrel-ssh.gpg >/dev/null",
         "echo \"deb [signed-by=/usr/share/keyrings/nuvrel-ssh.gpg] https://{download-host}/nuvrel-ssh/apt "
         "stable main\" | sudo tee /etc/apt/sources.list.d/nuvrel-ssh.list",
         "sudo apt update && sudo apt install nuvrel-ssh"},
        content));
    add(opening(QStringLiteral("Fedora / RHEL / Rocky / Alma / CentOS Stream"), {}, l.agentHelpRpmNote(),
                {"sudo curl -fsSL -o /etc/yum.repos.d/nuvrel-ssh.repo "
                 "https://{download-host}/nuvrel-ssh/rpm/nuvrel-ssh.repo",
                 "sudo dnf install nuvrel-ssh"},
                content));
    // openSUSE reuses the rpm note of the Fedora section.
    add(opening(QStringLiteral("openSUSE / SLES"), {}, l.agentHelpRpmNote(),
                {"sudo zypper addrepo https://{download-host}/nuvrel-ssh/rpm/nuvrel-ssh.repo",
                 "sudo zypper --gpg-auto-import-keys install nuvrel-ssh"},
                content));
    // The title joins fixed names with a translated word, and the section repeats the install
    // one-liner.
    add(opening(QStringLiteral("Arch / Manjaro / Alpine / NixOS / ") + l.agentHelpOther(), {},
                l.agentHelpStaticNote(), {installCmd}, content));
    // The first command shows an ARM hint after "   #", so Copy puts only the amd64 download on
    // the clipboard.
    add(opening(l.agentHelpManual(), {}, l.agentHelpManualNote(),
                {"curl -fsSLo nuvrel-ssh https://{download-host}/nuvrel-ssh/latest/nuvrel-ssh-linux-amd64   "
                 "# ARM: -linux-arm64",
                 "chmod +x nuvrel-ssh && mkdir -p ~/.local/bin && mv nuvrel-ssh ~/.local/bin/"},
                content));

    add(step(2, l.agentHelpRunStep(), content));
    add(text(l.agentHelpRunText(), content));
    add(commandBox(QStringLiteral("nuvrel-ssh"), content));
    // The warning frame sits between the run command and its caption.
    add(warning(l.agentHelpRootWarning(), content));
    add(text(l.agentHelpRunNote(), content, kit::TextRole::caption));

    add(step(3, l.agentHelpScanStep(), content));
    add(text(l.agentHelpScanText(), content));

    // A title-role text with 12 px of space above, which separates the troubleshooting and
    // managing groups from what precedes them.
    auto headingLabel = [&](const QString& s) {
        auto* h = text(s, content, kit::TextRole::title);
        h->setContentsMargins(0, 12, 0, 0);
        return h;
    };
    add(headingLabel(l.agentHelpTrouble()));
    add(opening(l.agentHelpAddressTitle(), l.agentHelpAddressText(), {},
                {"nuvrel-ssh pair --host <your-domain>"}, content));
    // The NAT topic has text only and no command box.
    add(opening(l.agentHelpNatTitle(), l.agentHelpNatText(), {}, {}, content));
    add(opening(l.agentHelpPortTitle(), l.agentHelpPortText(), {}, {"nuvrel-ssh pair --port 2222"}, content));
    // Copy gives only the ufw command; the firewalld variant stays visible in the box.
    add(opening(l.agentHelpFirewallTitle(), l.agentHelpFirewallText(), {},
                {"sudo ufw allow OpenSSH   # firewalld: sudo firewall-cmd --add-service=ssh --permanent"},
                content));
    add(opening(l.agentHelpRejectedTitle(), l.agentHelpRejectedText(), {}, {"su - <user> -c nuvrel-ssh"},
                content));
    add(opening(l.agentHelpNoSshTitle(), l.agentHelpNoSshText(), {},
                {"sudo apt install openssh-server   # dnf/zypper: openssh-server, pacman: openssh"},
                content));

    add(headingLabel(l.agentHelpManaging()));
    add(opening(l.agentHelpDevicesTitle(), l.agentHelpDevicesText(), {}, {"nuvrel-ssh devices"}, content));
    add(opening(l.agentHelpRevokeTitle(), l.agentHelpRevokeText(), {}, {"nuvrel-ssh revoke <id>"}, content));
    add(opening(l.agentHelpSessionsTitle(), l.agentHelpSessionsText(), {}, {"nuvrel-ssh ls"}, content));
    add(opening(l.agentHelpComputerTitle(), l.agentHelpComputerText(), {}, {"nuvrel-ssh connect <name>"},
                content));
    add(opening(l.agentHelpShareTitle(), l.agentHelpShareText(), {},
                {"nuvrel-ssh share <name> <user> [--view]"}, content));
    add(opening(l.agentHelpHandOverTitle(), l.agentHelpHandOverText(), {},
                {"nuvrel-ssh handover <name> <user>"}, content));
    add(opening(l.agentHelpHooksTitle(), l.agentHelpHooksText(), {}, {"nuvrel-ssh hooks install"}, content));
    add(opening(l.agentHelpStatusTitle(), l.agentHelpStatusText(), {}, {"nuvrel-ssh status"}, content));
    // The stretch pushes everything to the top when the content is shorter than the viewport.
    column->addStretch(1);

    auto* centre = new QWidget(scroll_);
    auto* centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(content);
    // The scroll area shows centre, which holds the content column inside the centring layout.
    scroll_->setWidget(centre);
    outer->addWidget(scroll_, 1);
}
