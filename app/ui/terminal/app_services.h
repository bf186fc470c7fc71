// The services the application makes once at start-up and hands down to its screens: those of terminal
// tabs and the maker of a tab's page. The root view provides them to every screen below it.
#pragma once

#include "app/core/terminal/terminal_services.h"

#include <functional>
#include <memory>

class AppState;
class QWidget;
namespace nuvrel::plugins {
class UserVerification;
}
struct TerminalTarget;
struct AppServices;

// Makes the page of a terminal tab (the terminal screen in the application; stand-ins in tests).
using TerminalPageFactory =
    std::function<QWidget*(AppState& state, const TerminalTarget& target, const AppServices& services)>;

struct AppServices {
    TerminalServices terminal;
    // Without one a tab shows an empty page.
    TerminalPageFactory pages;
    // The system's user verification (the lock's system method); none where the platform has none.
    nuvrel::plugins::UserVerification* verification = nullptr;
};
using AppServicesPtr = std::shared_ptr<const AppServices>;

// Makes services available to `root` and every widget below it.
void provideServices(QWidget* root, AppServicesPtr services);
// The services of the nearest widget at or above `context` that provides them; nullptr when none does.
AppServicesPtr servicesOf(const QWidget* context);
