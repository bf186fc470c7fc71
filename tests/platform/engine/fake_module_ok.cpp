// A module that starts: it records through the test's plug-in, answers "test/echo", puts a root view
// up and parents an object to the engine that still uses the plug-in when it goes.
#include "fake_service.h"
#include "platform/engine/engine.h"

#include <QLabel>

using namespace nuvrel::engine;

namespace {
class Lingering final : public QObject {
  public:
    Lingering(FakeService* service, QObject* parent) : QObject(parent), service_(service) {}
    ~Lingering() override { service_->record(QStringLiteral("module object destroyed")); }

  private:
    FakeService* service_;
};
// Outside the extern "C" entry point: GCC 12 gives a coroutine lambda defined there duplicate symbols.
QCoro::Task<MethodResult> echo(QString method, Value args) {
    ValueMap answer;
    answer[QStringLiteral("method")] = Value(method);
    answer[QStringLiteral("args")] = std::move(args);
    co_return MethodResult::success(Value(std::move(answer)));
}

} // namespace

NUVREL_APP_ENTRY int nuvrelAppMain(Engine* engine) {
    auto* service = engine->plugin<FakeService>();
    if (!service) return 2;
    service->record(QStringLiteral("entered with ") + engine->arguments().join(QLatin1Char(',')));
    new Lingering(service, engine);
    engine->appChannel(QStringLiteral("test/echo"))->setHandler(echo);
    auto* label = new QLabel(QStringLiteral("fake root"));
    label->setObjectName(QStringLiteral("fakeRoot"));
    engine->setRootView(label);
    return 0;
}
