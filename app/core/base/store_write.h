// How a store writes its JSON file when the store may go while the write waits: the write runs on a worker
// (app/core/base/json_file.h), and the store's owner, going, ends the waits of the store's writes. Called by
// the stores of the application state and by that state when it goes.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json_fwd.hpp>

// writeJsonAtomic for `store`: once its owner has called endSaveWaiters(store) on its way out, the writes
// already asked for still land, and their callers resume with nuvrel::async::Cancelled, success or not, so
// that none goes on with what is gone. UI thread only.
QCoro::Task<void> writeJsonAtomicFor(const void* store, QString path, const nlohmann::ordered_json& value);
void endSaveWaiters(const void* store);
