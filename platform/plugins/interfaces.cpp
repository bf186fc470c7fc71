// Out-of-line destructors: one home for each interface's vtable.
#include "platform/plugins/color_scheme.h"
#include "platform/plugins/file_drop.h"
#include "platform/plugins/secure_storage.h"
#include "platform/plugins/share.h"
#include "platform/plugins/url_launcher.h"
#include "platform/plugins/user_verification.h"

namespace nuvrel::plugins {

// Defaulted, since the interfaces shown declare no data members of their own; being virtual, each
// destructor lets an implementation be deleted safely through its interface pointer.
ColorScheme::~ColorScheme() = default;
FileDrop::~FileDrop() = default;
SecureStorage::~SecureStorage() = default;
Share::~Share() = default;
UrlLauncher::~UrlLauncher() = default;
UserVerification::~UserVerification() = default;

} // namespace nuvrel::plugins
