// The one way the application's JSON files are written: a temporary sibling, flushed to disk, renamed over
// the target. Writes of one path run one after another in call order; a failed write removes its temporary
// file and leaves the old file as it was.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>

using TempSuffixSource = std::function<uint32_t()>;

QCoro::Task<void> writeJsonAtomic(QString path, const nlohmann::ordered_json& value,
                                  TempSuffixSource suffix = {});

// Replaces `path` with `bytes` the same way (used by the secrets file and the JSON writer).
void replaceFileAtomic(const QString& path, const QByteArray& bytes, const TempSuffixSource& suffix = {});
