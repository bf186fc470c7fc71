// The lines the sessions sheet shows for one agent session: its title, and the subtitle that says whose it
// is, what runs in it, who shares it, where it is open, when it was last active and its id. Everything the
// agent reports is taken as plain text.
#pragma once

#include "app/core/session/agent_control.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class SessionsTexts;

// The name, or "(unnamed)".
QString sessionTitle(const SessionsTexts& l10n, const AgentSessionInfo& session);
// The parts that apply, joined by " · ".
QString sessionSubtitle(const SessionsTexts& l10n, const AgentSessionInfo& session);
// "open on: laptop", or "open on 2 devices: laptop, another device"; empty for no device.
QString sessionDevices(const SessionsTexts& l10n, const QStringList& devices);
// Short month, day and 24-hour time in the catalogue's language, on a fixed pattern per language.
QString sessionDate(const SessionsTexts& l10n, const QDateTime& at);
// The name for questions about the session: the name, or "(unnamed)" and the id.
QString sessionShownName(const SessionsTexts& l10n, const AgentSessionInfo& session);
