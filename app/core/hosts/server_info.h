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

// What the server-information dialog shows: the uptime in whole days, hours and minutes, and three bars,
// each a detail text ("0.52 0.58 0.59 · 4 CPU", "12.0 GiB / 16.0 GiB") and a fill from 0 to 1.
struct ServerInfoBar {
    QString detail;
    double fill = 0;
};
struct ServerInfoView {
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    ServerInfoBar load;
    ServerInfoBar memory;
    ServerInfoBar disk;
};
ServerInfoView serverInfoView(const ServerInfo& info);
