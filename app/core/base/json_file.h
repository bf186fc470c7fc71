// The one way the application's JSON files are written: a temporary sibling, flushed to disk, renamed over
// the target, owner-only (0600) whatever the umask or the old file's mode. Writes of one path run one after
// another in call order; a failed write removes its temporary file and leaves the old file as it was.
#pragma once

#include "platform/net/atomic_file.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json_fwd.hpp>

using TempSuffixSource = nuvrel::net::TempSuffixSource;

QCoro::Task<void> writeJsonAtomic(QString path, const nlohmann::ordered_json& value,
                                  TempSuffixSource suffix = {});

// Replaces `path` with `bytes` the same way; throws std::runtime_error naming the step and the file.
void replaceFileAtomic(const QString& path, const QByteArray& bytes, const TempSuffixSource& suffix = {});

// Removes the temporary copies that saves of `path` killed half-way left beside it (only this writer's own
// "<file>.<hex>.tmp" names); returns how many went.
int removeSaveLeftovers(const QString& path);
