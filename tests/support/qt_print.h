// Qt strings as readable text in failure messages: GoogleTest finds these by argument-dependent lookup.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\"" << l.join("\", \"").toStdString() << "\"}";
}
