#include "platform/engine/plugin_registry.h"

#include <QStringList>
#include <gtest/gtest.h>

using nuvrel::engine::PluginRegistry;

namespace {

struct Speaker {
    virtual ~Speaker() = default;
    virtual QString word() const = 0;
};
struct Counter {
    virtual ~Counter() = default;
};

struct Named final : Speaker, Counter {
    Named(QString w, QStringList* log) : w_(std::move(w)), log_(log) {}
    ~Named() override { log_->append(w_ + QStringLiteral(" gone")); }
    QString word() const override { return w_; }
    QString w_;
    QStringList* log_;
};

} // namespace

TEST(PluginRegistry, LooksUpByInterfaceAndReplaces) {
    QStringList log;
    {
        PluginRegistry registry;
        EXPECT_EQ(registry.plugin<Speaker>(), nullptr);
        registry.registerPlugin<Speaker>(std::make_unique<Named>("first", &log));
        ASSERT_NE(registry.plugin<Speaker>(), nullptr);
        EXPECT_EQ(registry.plugin<Speaker>()->word(), "first");
        EXPECT_FALSE(registry.has<Counter>()); // registered as Speaker only

        registry.registerPlugin<Speaker>(std::make_unique<Named>("second", &log));
        EXPECT_EQ(log, QStringList{"first gone"}); // the replaced one is destroyed at once
        EXPECT_EQ(registry.plugin<Speaker>()->word(), "second");

        // The same object type under another interface: the pointer is adjusted to that base.
        auto third = std::make_unique<Named>("third", &log);
        Counter* asCounter = third.get();
        registry.registerPlugin<Counter>(std::move(third));
        EXPECT_EQ(registry.plugin<Counter>(), asCounter);
    }
    // Destroyed in the reverse order of registration.
    EXPECT_EQ(log, QStringList({"first gone", "third gone", "second gone"}));
}
