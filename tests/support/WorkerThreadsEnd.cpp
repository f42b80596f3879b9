// Qt keeps the threads of its global pool (image scaling and conversion use it) waiting for more
// work for half a minute. The application object ends them when it is destroyed, but some test
// programs keep theirs to the end of the process and some have none; a thread still running
// when the process exits can crash the leak checker's tracer at exit. Linked into every test
// program: after the last test the pool's threads are ended.

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class WorkerThreadsEnd : public ::testing::Environment {
public:
    void TearDown() override {
        // None once the application object has ended (it has ended the pool then).
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone();
    }
};

[[maybe_unused]] ::testing::Environment* const workerThreadsEnvironment =
    ::testing::AddGlobalTestEnvironment(new WorkerThreadsEnd);

}  // namespace
