// Holds the one thread that Qt's global pool may run while the gate is closed, so that work handed to the
// pool (QtConcurrent::run) waits in its queue until the test opens the gate. Work that still ends before
// the gate opens cannot have run on the pool: it ran on the calling thread.
#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace nuvrel::test {

class PoolGate {
  public:
    PoolGate() : pool_(QThreadPool::globalInstance()), oldMax_(pool_->maxThreadCount()) {
        pool_->setMaxThreadCount(1);
        pool_->start([this] {
            holding_.release();
            open_.acquire();
        });
        holding_.acquire(); // the pool's only thread now waits here
    }
    ~PoolGate() {
        open();
        pool_->waitForDone();
        pool_->setMaxThreadCount(oldMax_);
    }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    void open() {
        if (!opened_) {
            opened_ = true;
            open_.release();
        }
    }

  private:
    QThreadPool* pool_;
    int oldMax_;
    QSemaphore holding_, open_;
    bool opened_ = false;
};

} // namespace nuvrel::test
