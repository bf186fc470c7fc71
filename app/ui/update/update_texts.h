// The updater's status and error in the user's words, for the banner and the settings rows.
#pragma once

#include "app/core/update/desktop_updater.h"

#include <QString>
#include <optional>

class UpdateTexts;

QString updateErrorText(const UpdateTexts& texts, std::optional<UpdateError> error);
QString updateStatusText(const UpdateTexts& texts, UpdateStatus status, double progress, const QString& label,
                         std::optional<UpdateError> error);
QString updateStatusText(const UpdateTexts& texts, const DesktopUpdater& updater);
