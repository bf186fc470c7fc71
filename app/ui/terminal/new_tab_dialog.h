// The "New tab" dialog of the tabs screen: one row per saved host, in the order of the host list, each
// with its mode sign, name and "user@first address". TerminalTabsScreen::newTab shows it with
// kit::showDialog<HostPtr>; choosing a row ends the dialog with that host.
#pragma once

#include "app/core/hosts/host.h"

#include <vector>

namespace kit {
class Dialog;
}

namespace terminal_ui {

// Null hosts are left out; with none left the dialog shows only its title.
kit::Dialog* newTabDialog(const std::vector<HostPtr>& hosts);

} // namespace terminal_ui
