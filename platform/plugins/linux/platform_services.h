// The small Linux plug-ins: no user verification, sharing through the clipboard, and URL opening
// through the desktop's handler.
#pragma once

#include "platform/plugins/export.h"
#include "platform/plugins/share.h"
#include "platform/plugins/url_launcher.h"
#include "platform/plugins/user_verification.h"

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT NoUserVerification final : public UserVerification {
  public:
    QCoro::Task<bool> available() override;
    QCoro::Task<Outcome> verify(QString reason, bool keepAcrossBackground) override;
};

class NUVREL_PLUGINS_EXPORT ClipboardShare final : public Share {
  public:
    void shareText(const QString& text, const QString& subject) override;
};

class NUVREL_PLUGINS_EXPORT DesktopUrlLauncher final : public UrlLauncher {
  public:
    bool openUrl(const QString& url) override;
};

} // namespace nuvrel::plugins
