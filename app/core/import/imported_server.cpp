/*
 * Builds the short connection text of one imported server from its fields.
 */
#include "app/core/import/imported_server.h"

QString ImportedServer::toString() const {
    QString s;
    if (user) s += *user + QLatin1Char('@');
    s += hostName;
    if (port != 22) s += QLatin1Char(':') + QString::number(port);
    return s;
}
