/*
 * Writes the application's three stores for the bench server and then reads them back to connect
 * the way the application does. writeAppStores imports the stage's key through KeyStore, which is
 * backed by FileSecretStore, and saves one Host that refers to that key by id and pins the
 * server's fingerprint. It returns the host's id, which connectLikeTheApp needs together with the
 * same folder. connectLikeTheApp loads the stores, builds the options with connectOptionsFor,
 * connects, runs the command and closes.
 */
#include "bench/ssh/app_connect.h"

#include "bench/common/bench_stage.h"

#include "app/core/connect/connect_options.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/hosts/host_store.h"
#include "app/core/keys/key_file.h"
#include "app/core/keys/key_store.h"
#include "app/core/secrets/secret_file_store.h"
#include "platform/ssh/ssh_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <exception>

namespace {

QString hostsFile(const QString& dir) {
    return dir + QStringLiteral("/hosts.json");
}
QString keysFile(const QString& dir) {
    return dir + QStringLiteral("/keys.json");
}
QString secretsFile(const QString& dir) {
    // The name comes from FileSecretStore itself, so the writer and the reader of the folder agree
    // on the file.
    return dir + QLatin1Char('/') + QLatin1String(FileSecretStore::fileName);
}

} // namespace

QString writeAppStores(BenchStage& stage, const QString& dir) {
    try {
        QFile keyFile(stage.keyPath());
        if (!keyFile.open(QIODevice::ReadOnly)) return {};
        FileSecretStore secrets(secretsFile(dir));
        KeyStore keys(keysFile(dir), secrets);
        wait(keys.load());
        const ImportedKey key = wait(
            keys.add(parsePrivateKeyFile(QString::fromUtf8(keyFile.readAll())), QStringLiteral("bench")));
        SshConnectParams p = stage.params();
        // The host gets the stage's own host, port and user, key authentication with the imported
        // key's id, and the sshd's fingerprint as its pin.
        auto host = std::make_shared<Host>(QStringList{p.host}, QStringLiteral("bench"), p.user);
        host->port = p.port;
        host->auth = AuthMethod::key;
        host->keyId = key.id;
        host->fingerprint = stage.sshd().hostKeyFingerprint();
        HostStore store(hostsFile(dir));
        wait(store.save({host}));
        return host->id;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the application's stores: %s\n", e.what());
        return {};
    }
}

QCoro::Task<QByteArray> connectLikeTheApp(QString dir, QString hostId, QString command,
                                          ConnectPhases* phases) {
    QElapsedTimer t;
    t.start();
    // Each mark writes the milliseconds since t started into one ConnectPhases field, so the
    // phases add up over time rather than each standing alone. For example, stores read at 12 ms
    // and connected at 40 ms mean the connection itself took 28 ms. With a null phases nothing is
    // written.
    auto mark = [&](double ConnectPhases::*at) {
        if (phases) phases->*at = double(t.nsecsElapsed()) / 1e6;
    };
    HostStore store(hostsFile(dir));
    const std::vector<HostPtr> hosts = co_await store.load();
    FileSecretStore secrets(secretsFile(dir));
    KeyStore keys(keysFile(dir), secrets);
    co_await keys.load();
    HostPtr host;
    for (const HostPtr& h : hosts)
        if (h->id == hostId) host = h;
    // An id that is not in the file gives empty output without connecting, and phases stays
    // untouched.
    if (!host) co_return {};
    ConnectSources sources;
    sources.secrets = &secrets;
    sources.keys = &keys;
    // The hosts are captured by reference; they live in this coroutine's frame for as long as the
    // options are in use.
    sources.hostById = [&hosts](const std::optional<QString>& id) -> HostPtr {
        for (const HostPtr& h : hosts)
            if (id && h->id == *id) return h;
        return nullptr;
    };
    ConnectOptions options = co_await connectOptionsFor(sources, host);
    mark(&ConnectPhases::storesRead);
    Connected c = co_await connectSsh(std::move(options));
    mark(&ConnectPhases::connected);
    const SshExecResult r = co_await c.client->run(command);
    mark(&ConnectPhases::ran);
    co_await c.close();
    // The client is released after close, so the closed mark also covers its destruction.
    c.client.reset();
    mark(&ConnectPhases::closed);
    co_return r.output;
}
