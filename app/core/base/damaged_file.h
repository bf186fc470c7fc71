// Reads a store whose file may be damaged: when the read fails, the file is copied aside as
// "<file>.damaged-<ms>" (so nothing is lost when the next save replaces it) and false is answered.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

QCoro::Task<bool> loadOrSetAside(QString file, std::function<QCoro::Task<void>()> read,
                                 std::function<qint64()> nowMs = {});
