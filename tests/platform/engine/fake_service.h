// A plug-in interface known to the tests and to the fake module: the module finds the test's
// implementation through the engine, which shows that both binaries share one registry.
#pragma once

#include <QString>
#include <QStringList>

class FakeService {
  public:
    virtual ~FakeService() = default;
    virtual void record(const QString& event) = 0;
};

class RecordingService final : public FakeService {
  public:
    explicit RecordingService(QStringList* events) : events_(events) {}
    ~RecordingService() override { events_->append(QStringLiteral("service destroyed")); }
    void record(const QString& event) override { events_->append(event); }

  private:
    QStringList* events_;
};
