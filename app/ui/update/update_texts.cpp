/*
 * Turns updater status and error values into localized lines, either from explicit values or read
 * straight from a DesktopUpdater.
 */
#include "app/ui/update/update_texts.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_update.h"

#include <cmath>

QString updateErrorText(const UpdateTexts& texts, std::optional<UpdateError> error) {
    // A missing error is reported as a network error.
    switch (error.value_or(UpdateError::network)) {
    case UpdateError::signature:
        return texts.updateErrorSignature();
    case UpdateError::checksum:
        return texts.updateErrorChecksum();
    case UpdateError::install:
        return texts.updateErrorInstall();
    case UpdateError::network:
        break;
    }
    return texts.updateErrorNetwork();
}

QString updateStatusText(const UpdateTexts& texts, UpdateStatus status, double progress, const QString& label,
                         std::optional<UpdateError> error) {
    switch (status) {
    case UpdateStatus::idle:
        return texts.updateIdle();
    case UpdateStatus::checking:
        return texts.updateChecking();
    case UpdateStatus::upToDate:
        return texts.updateUpToDate();
    case UpdateStatus::available:
        return texts.updateAvailable(label);
    case UpdateStatus::downloading:
        // Converts a 0..1 progress into a rounded percent: 0.456 gives 46.
        return texts.updateDownloading(static_cast<int>(std::lround(progress * 100)));
    case UpdateStatus::installing:
        return texts.updateInstalling();
    case UpdateStatus::opened:
        return texts.updateOpened();
    case UpdateStatus::failed:
        break;
    }
    return updateErrorText(texts, error);
}

QString updateStatusText(const UpdateTexts& texts, const DesktopUpdater& updater) {
    // When there is no manifest, the label is an empty string.
    const QString label = updater.manifest() ? updater.manifest()->label() : QString();
    return updateStatusText(texts, updater.status(), updater.progress(), label, updater.error());
}
