/*
 * Builds a page where the camera view from a CodeScanner and a hint overlay share one grid cell.
 * Scanner detections are routed to detected(), which closes the page once with the first matching
 * text. The page owns the scanner, so the detection handler it registers lives no longer than the
 * page.
 */
#include "app/ui/link/scan_screen.h"

#include "app/l10n/texts_common.h"
#include "app/l10n/texts_link.h"
#include "app/l10n/texts_sessions.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"
#include "app/ui/terminal/agent_help_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int hintMargin = 24;
constexpr int hintPointSize = 16;

} // namespace

ScanScreen::ScanScreen(std::unique_ptr<CodeScanner> scanner, QWidget* parent)
    : kit::Screen(parent), scanner_(std::move(scanner)) {
    setObjectName(QStringLiteral("scanScreen"));
    const Texts<CommonTexts, SessionsTexts, LinkTexts> l;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new kit::TitleBar(this);
    bar->setBackText(l.commonBack());
    connect(bar->back(), &QToolButton::clicked, this, [this] { dismiss(); });
    kit::setPlainText(bar->title(), l.scanTitle());
    bar->title()->setObjectName(QStringLiteral("screenTitle"));
    layout->addWidget(bar);

    // The camera fills the page; the hint sits over its lower edge.
    auto* body = new QWidget(this);
    auto* stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    // A scanner may return no view. A dark placeholder then keeps the camera area filling the
    // page.
    QWidget* camera = scanner_ ? scanner_->makeView(body) : nullptr;
    if (!camera) {
        camera = new QWidget(body);
        camera->setStyleSheet(QStringLiteral("background: #111;"));
    }
    camera->setObjectName(QStringLiteral("cameraView"));
    camera->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The camera and the overlay both go into cell 0,0. The overlay is aligned to the bottom, so
    // it draws over the camera's lower edge instead of taking space beside it.
    stack->addWidget(camera, 0, 0);

    auto* overlay = new QWidget(body);
    auto* hintLayout = new QVBoxLayout(overlay);
    hintLayout->setContentsMargins(hintMargin, hintMargin, hintMargin, hintMargin);
    auto* hint = kit::plainLabel(l.scanHint(), overlay);
    hint->setObjectName(QStringLiteral("scanHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QFont font = hint->font();
    font.setPointSize(hintPointSize);
    hint->setFont(font);
    hint->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 140); border-radius: 8px; "
                                       "padding: 8px;"));
    hintLayout->addWidget(hint);
    auto* help = kit::makeButton(QStringLiteral("?  ") + kit::escapeMnemonics(l.agentHelpLink()),
                                 kit::ButtonStyle::text, overlay);
    help->setObjectName(QStringLiteral("agentHelp"));
    connect(help, &QPushButton::clicked, this, [this] {
        // The help page opens only when this screen sits in a navigator; otherwise the click does
        // nothing.
        if (kit::Navigator* nav = navigator()) nav->open(new AgentHelpScreen);
    });
    hintLayout->addWidget(help, 0, Qt::AlignHCenter);
    stack->addWidget(overlay, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    layout->addWidget(body, 1);

    // The handler captures this. That is bounded by scanner_ being a member, so the scanner and
    // its callbacks go before the screen does.
    if (scanner_) scanner_->onDetection([this](const CodeScanner::Detection& codes) { detected(codes); });
}

ScanScreen::~ScanScreen() = default;

void ScanScreen::detected(const CodeScanner::Detection& codes) {
    // done_ makes later detections no-ops after the first match, so finish is called at most once.
    if (done_) return;
    for (const std::optional<QString>& code : codes) {
        if (!code || !code->startsWith(QLatin1String("nuvrel://"))) continue;
        done_ = true;
        finish(*code);
        return;
    }
}
