#include "app/core/update/mobile_updater.h"

MobileUpdater& MobileUpdater::instance() {
    static auto* const updater = new MobileUpdater; // never destroyed: listeners may outlive statics
    return *updater;
}
