#include "app/ui/import/import_services.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace {

const char* const holderName = "importServices";

class Holder : public QObject {
  public:
    Holder(ImportServicesPtr services, QObject* parent) : QObject(parent), services(std::move(services)) {
        setObjectName(QString::fromLatin1(holderName));
    }
    ImportServicesPtr services;
};

// The system's dialog, opened without a nested event loop; its answer arrives with `finished`.
QCoro::Task<QStringList> systemPickFiles(QWidget* context, QString title) {
    QPointer<QWidget> window = context ? context->window() : nullptr;
    // Not deleted on close: its answer is read after `finished`, and a close would delete it first.
    QPointer<QFileDialog> dialog = new QFileDialog(window, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return QStringList();
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // The window system does not always give the keyboard back to the window when the system's dialog has
    // gone: what comes next (a passphrase) would show its focus in a window that gets no keys.
    if (window)
        QObject::connect(dialog.data(), &QObject::destroyed, window, [window] {
            if (window->isVisible()) window->activateWindow();
        });
    dialog->deleteLater();
    co_return files;
}

} // namespace

void provideImportServices(QWidget* root, ImportServicesPtr services) {
    if (auto* held = root->findChild<Holder*>(QString::fromLatin1(holderName), Qt::FindDirectChildrenOnly)) {
        held->services = std::move(services);
        return;
    }
    new Holder(std::move(services), root);
}

ImportServicesPtr importServicesOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* held = w->findChild<Holder*>(QString::fromLatin1(holderName), Qt::FindDirectChildrenOnly))
            if (held->services) return held->services;
    static const ImportServicesPtr system =
        std::make_shared<ImportServices>(ImportServices{systemPickFiles, {}});
    return system;
}
