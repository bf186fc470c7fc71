// The file manager's dialogs, drawn inside the window: the overwrite question with its five answers, the
// name of a new folder or a renamed entry, the delete confirmation and the permissions grid.
#pragma once

#include "app/core/files/fs.h"
#include "app/core/files/transfer_queue.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

// Every answer but closing it some other way (which counts as cancel); a click outside is ignored.
QCoro::Task<ConflictChoice> askOverwrite(QWidget* context, FsEntry existing);
// The trimmed name, or none for "Cancel".
QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title, QString initial);
QCoro::Task<bool> confirmDelete(QWidget* context, std::vector<FsEntry> entries);
// The mode to set, or none when the dialog was cancelled or nothing changed.
QCoro::Task<std::optional<uint32_t>> askPermissions(QWidget* context, FsEntry entry);
