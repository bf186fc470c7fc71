// The names typed for new agent sessions and the users they are shared with, and new sessions made from a
// host's templates (named so that they meet no listed session).
#include "app/core/hosts/host.h"
#include "app/core/session/new_session.h"

#include <gtest/gtest.h>

// Both checks run on every string. Both limit names to 32 characters and reject spaces, newlines
// and non-ASCII letters.
TEST(NewSessionNames, SessionNamesAndServerUsers) {
    struct Case {
        const char* text;
        bool session;
        // Expected validity as a session name and as a server user.
        bool user;
    } cases[] = {
        {"web", true, true},
        {"web_1", true, true},
        {"0123456789a", true, false},
        {"0123456789", false, false}, // the shape of the agent's own ids
        {"abcdef0123", false, true},
        {"ABCDEF0123", true, true}, // ids are lower case
        {"-web", false, false},
        {"a.b-c", true, true},
        {".hidden", true, false},
        {".", false, false},
        {"..", false, false},
        {"...", false, false},
        {"_", true, true},
        {"", false, false},
        {"a b", false, false},
        {"web\n", false, false},
        {"abcdefghijklmnopqrstuvwxyz012345", true, true},    // 32
        {"abcdefghijklmnopqrstuvwxyz0123456", false, false}, // 33
        {"bob", true, true},
        {"Bob", true, true},
        {"_svc", true, true},
        {"machine$", false, true},
        {"1bob", true, false},
        {"bob$$", false, false},
        {"zoë", false, false},
    };
    // Only session names reject ten lowercase hex characters. Only users reject a leading digit or
    // dot and allow one trailing dollar sign.
    for (const Case& c : cases) {
        EXPECT_EQ(isValidSessionName(QString::fromUtf8(c.text)), c.session) << "session name " << c.text;
        EXPECT_EQ(isValidServerUser(QString::fromUtf8(c.text)), c.user) << "user " << c.text;
    }
}

// The template's own name is used when it is free. Otherwise the smallest free "-N" suffix is
// used, starting at 2, whatever the order of taken.
TEST(NewSessionNames, FromTemplateTakesTheFirstFreeName) {
    SessionTemplate web{QStringLiteral("web"), QStringLiteral("~/web"), QStringLiteral("npm start")};
    SessionTemplate bare{QStringLiteral("tmp"), std::nullopt, std::nullopt};
    struct Case {
        const SessionTemplate* from;
        QStringList taken;
        QString name;
    } cases[] = {
        {&web, {}, "web"},
        {&web, {"api", "web-2"}, "web"},
        {&web, {"web"}, "web-2"},
        {&web, {"web", "web-2"}, "web-3"},
        {&web, {"web-2", "web", "web-3", "web-5"}, "web-4"},
        {&bare, {"tmp"}, "tmp-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.join(',').toStdString());
        // The other fields are copied from the template. mkdir is set only when it has a dir, and
        // sharing and view-only stay off.
        const NewSession s = NewSession::fromTemplate(*c.from, c.taken);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.cwd, c.from->dir);
        EXPECT_EQ(s.mkdir, c.from->dir.has_value());
        EXPECT_EQ(s.cmd, c.from->cmd);
        EXPECT_FALSE(s.shareWith);
        EXPECT_FALSE(s.viewOnly);
    }
}
