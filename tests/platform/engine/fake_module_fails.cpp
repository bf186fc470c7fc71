// A module whose entry point reports that it cannot run.
#include "platform/engine/engine.h"

NUVREL_APP_ENTRY int nuvrelAppMain(nuvrel::engine::Engine*) {
    return 3;
}
