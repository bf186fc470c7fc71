/*
 * Runs a fixed shell command on a server and turns its text output into numbers, then into what
 * the dialog shows. The command prints a two-character marker line such as "@U" before each
 * section. parseServerInfo groups the lines that follow each marker and reads each section with
 * checked conversions. serverInfoView then derives the uptime parts, the detail texts and the 0 to
 * 1 bar fills from the parsed record.
 */
#include "app/core/hosts/server_info.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

const char* const serverInfoCommand =
    "echo @H; hostname; echo @O; (. /etc/os-release 2>/dev/null && echo \"$PRETTY_NAME\") || uname -sr; echo "
    "@U; "
    "cat /proc/uptime; echo @L; cat /proc/loadavg; echo @C; nproc 2>/dev/null || getconf _NPROCESSORS_ONLN; "
    "echo @M; grep -E \"^(MemTotal|MemAvailable):\" /proc/meminfo; echo @D; df -Pk / | tail -1";

namespace {

// Any text that is not a finite number reads as 0, so "nan", "inf" or garbage never reaches the
// bars.
double realOrZero(const QString& s) {
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// A count of 1024-byte units as bytes; 0 when it is not a number or the product does not fit.
int64_t kibToBytes(const QString& s) {
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok);
    // The bound keeps the multiplication inside int64_t. For example "16384" gives 16777216; a
    // negative count also reads as 0.
    if (!ok || v < 0 || v > std::numeric_limits<int64_t>::max() / 1024) return 0;
    return static_cast<int64_t>(v) * 1024;
}

} // namespace

ServerInfo parseServerInfo(const QString& text) {
    QHash<QString, QStringList> sections;
    QString current;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString& line : text.split(lineBreak)) {
        // A marker line is exactly two characters starting with "@". Seeing the same marker again
        // clears its section, so only the last copy's lines are kept. Lines before the first
        // marker are dropped.
        if (line.size() == 2 && line.startsWith(QLatin1Char('@'))) {
            current = line;
            sections[current] = {};
            continue;
        }
        const QString trimmed = line.trimmed();
        if (!current.isEmpty() && !trimmed.isEmpty()) sections[current] << trimmed;
    }
    // Only the first non-empty line of a section counts. Looking up a section that never appeared
    // yields an empty string.
    auto first = [&](const char* name) {
        const QStringList& l = sections[QString::fromLatin1(name)];
        return l.isEmpty() ? QString() : l.first();
    };

    ServerInfo info;
    info.host = first("@H");
    info.os = first("@O");
    {
        // /proc/uptime holds "seconds idle", for example "12345.67 23456.78", which gives 12346.
        const double up = realOrZero(first("@U").split(QLatin1Char(' ')).first());
        // The upper bound keeps the rounded value within int64_t, since llround outside that range
        // is undefined.
        info.uptime = up >= 0 && up < 9.0e18 ? static_cast<int64_t>(std::llround(up)) : 0;
    }
    {
        // /proc/loadavg is "0.52 0.58 0.59 1/234 5678", and only the first three fields are the
        // averages.
        const QStringList fields = first("@L").split(QLatin1Char(' '));
        for (int i = 0; i < fields.size() && i < 3; ++i)
            info.load.push_back(realOrZero(fields[i]));
    }
    {
        bool ok = false;
        const qlonglong n = first("@C").toLongLong(&ok);
        // A missing or non-positive count becomes 1, so later divisions by the CPU count never see
        // 0.
        info.cpus = ok && n >= 1 ? n : 1;
    }
    for (const QString& line : sections[QStringLiteral("@M")]) {
        const QStringList f = line.split(spaces);
        if (f.size() < 2) continue;
        // A meminfo line such as "MemTotal:  16384000 kB" splits into ["MemTotal:", "16384000",
        // "kB"]. The == 0 test keeps the first non-zero value found.
        if (line.startsWith(QLatin1String("MemTotal:")) && info.memTotal == 0)
            info.memTotal = kibToBytes(f[1]);
        if (line.startsWith(QLatin1String("MemAvailable:")) && info.memAvailable == 0)
            info.memAvailable = kibToBytes(f[1]);
    }
    {
        // The last df -Pk line is "device total used available capacity mount", counted in 1 KiB
        // blocks, so fields 1 and 2 are the total and the used space.
        const QStringList f = first("@D").split(spaces);
        if (f.size() > 1) info.diskTotal = kibToBytes(f[1]);
        if (f.size() > 2) info.diskUsed = kibToBytes(f[2]);
    }
    return info;
}

namespace {

double clamped(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

QString gib(int64_t bytes) {
    return QString::number(double(bytes) / double(int64_t(1) << 30), 'f', 1) + QStringLiteral(" GiB");
}

} // namespace

// For example, an uptime of 90061 s gives 1 day, 1 hour and 1 minute. A load of 2.0 on 4 CPUs
// fills 0.5 of its bar.
ServerInfoView serverInfoView(const ServerInfo& info) {
    ServerInfoView v;
    const int64_t up = info.uptime < 0 ? 0 : info.uptime;
    v.days = up / 86400;
    v.hours = (up % 86400) / 3600;
    v.minutes = (up % 3600) / 60;

    QStringList loads;
    for (double l : info.load)
        loads << QString::number(l, 'f', 2);
    v.load.detail = loads.join(QLatin1Char(' ')) + QStringLiteral(" · ") + QString::number(info.cpus) +
                    QStringLiteral(" CPU");
    const double first = info.load.empty() ? 0 : info.load.front();
    // Only the 1-minute average sets the fill, and it is clamped so that an overloaded server
    // shows a full bar.
    v.load.fill = info.cpus > 0 ? clamped(first / double(info.cpus)) : 0;

    v.memory.detail = gib(info.memTotal - info.memAvailable) + QStringLiteral(" / ") + gib(info.memTotal);
    // The used share is 1 minus the available share. For example 4 GiB free of 16 GiB gives 0.75.
    v.memory.fill = info.memTotal > 0 ? clamped(1 - double(info.memAvailable) / double(info.memTotal)) : 0;

    v.disk.detail = gib(info.diskUsed) + QStringLiteral(" / ") + gib(info.diskTotal);
    v.disk.fill = info.diskTotal > 0 ? clamped(double(info.diskUsed) / double(info.diskTotal)) : 0;
    return v;
}
