// The page that explains how to install, run and manage the server agent nuvrel-ssh, and what to do when
// pairing does not connect: texts and commands to copy, nothing run and nothing changed. The host list,
// its empty state, the host form and the settings page open it.
#pragma once

#include "app/ui/kit/screen.h"

#include <QString>

class QScrollArea;

class AgentHelpScreen : public kit::Screen {
    Q_OBJECT
  public:
    explicit AgentHelpScreen(QWidget* parent = nullptr);
    QScrollArea* page() const { return scroll_; }

  private:
    QScrollArea* scroll_;
};

// What Copy puts on the clipboard: the command up to its first "   #" (a trailing comment stays behind).
QString copyableCommand(const QString& command);
// The commands with the download host filled in.
QString withDownloadHost(const char* command);
