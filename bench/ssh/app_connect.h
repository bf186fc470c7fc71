// A connection opened the way the application opens one for a saved host: the hosts file, the key list and
// the secret file read from a data folder, the host's imported key parsed, its pinned host key checked, the
// command run and the connection closed. Shared by bench_ssh (in its own process) and ssh_connect_once
// (one connection per process, timed from outside as ssh is).
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class BenchStage;

// Writes hosts.json, keys.json and secrets.json into `dir` for the stage's server, its key and its pinned
// host key, through the application's own stores. Returns the host's id; empty on failure.
QString writeAppStores(BenchStage& stage, const QString& dir);

// Milliseconds from the start to the end of each step, as the caller sees them.
struct ConnectPhases {
    double storesRead = 0; // hosts, key list, secrets and the key parsed
    double connected = 0;  // TCP, key exchange, host key checked against the pin, login
    double ran = 0;        // the session channel opened, the command's output and exit status
    double closed = 0;     // the connection closed, its worker gone
};

// Reads the stores in `dir`, connects to the host `hostId`, runs `command` and closes; its output.
QCoro::Task<QByteArray> connectLikeTheApp(QString dir, QString hostId, QString command,
                                          ConnectPhases* phases = nullptr);
