// What the build setting put in: the trusted update keys and this build's version and build number.
#include "app/core/update/desktop_updater.h"

#ifndef NUVREL_UPDATE_KEYS
#define NUVREL_UPDATE_KEYS ""
#endif
#ifndef NUVREL_VERSION
#define NUVREL_VERSION "0"
#endif
#ifndef NUVREL_BUILD_NUMBER
#define NUVREL_BUILD_NUMBER "0"
#endif

QStringList builtInUpdateKeys() {
    return QString::fromLatin1(NUVREL_UPDATE_KEYS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

std::pair<QString, qint64> packageVersion() {
    bool ok = false;
    const qint64 build = QString::fromLatin1(NUVREL_BUILD_NUMBER).toLongLong(&ok);
    return {QString::fromLatin1(NUVREL_VERSION), ok ? build : 0};
}
