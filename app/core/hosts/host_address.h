// Whether a text can be a server address as the user or another device gives it: a host name, an IPv4
// address, or an IPv6 address with or without brackets (a zone allowed). Blanks, "user@", a leading "-" and
// shell characters are refused, so an address can never read as an option or a command.
#pragma once

#include <QString>

bool isHostAddress(const QString& text);
