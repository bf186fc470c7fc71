// What the one-shot server probe found, the probe's command line and the parser of its output.
// Numbers from the server are converted with checks: anything out of range reads as 0.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct ServerInfo {
    QString host;
    QString os;
    int64_t uptime = 0; // seconds
    int64_t cpus = 1;
    int64_t memTotal = 0; // bytes
    int64_t memAvailable = 0;
    int64_t diskTotal = 0; // bytes of the file system holding "/"
    int64_t diskUsed = 0;
    std::vector<double> load; // up to 3: 1, 5 and 15 minute load averages
};

extern const char* const serverInfoCommand;
// The probe's output is read up to this many bytes; the rest is dropped.
inline constexpr int64_t serverInfoOutputLimit = 1 << 20;

ServerInfo parseServerInfo(const QString& text);
