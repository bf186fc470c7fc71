// The application module's entry point: the runner loads this library and calls it with its engine.
#include "app/ui/shell/app_main.h"
#include "platform/engine/engine.h"

NUVREL_APP_ENTRY int nuvrelAppMain(nuvrel::engine::Engine* engine) {
    if (!engine) return 1;
    AppMain::start(*engine);
    return 0;
}
