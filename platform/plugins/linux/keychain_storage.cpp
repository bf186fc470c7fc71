/*
 * Maps SecureStorage onto QtKeychain jobs: each call builds one job for the service name and key,
 * starts it, suspends until its finished signal, then turns the job's error into a result or a
 * thrown SecureStorageError that carries the job's own message.
 */
#include "platform/plugins/linux/keychain_storage.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace nuvrel::plugins {

namespace {

template <typename Job> std::unique_ptr<Job> makeJob(const QString& service, const QString& key) {
    auto job = std::make_unique<Job>(service);
    // Auto-delete is off because the unique_ptr owns the job, which must outlive finished so that
    // error() and textData() can still be read after the await.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Jobs start through the event loop, so the finished signal cannot fire before it is awaited.
QCoro::Task<void> run(QKeychain::Job* job) {
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
    throw SecureStorageError(std::string(what) + ": " + job.errorString().toStdString());
}

} // namespace

KeychainStorage::KeychainStorage(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await run(job.get());
    // A missing entry is a normal answer, nullopt, and is tested before the general error check so
    // that it never throws.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("secure storage read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainStorage::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) fail("secure storage write", *job);
}

QCoro::Task<void> KeychainStorage::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("secure storage remove", *job);
}

} // namespace nuvrel::plugins
