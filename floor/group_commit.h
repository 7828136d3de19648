// Group commit: the uploads of many connections stored by one writer, the
// runs that wait while it commits taken together in the next transaction
// (Store::add_runs), each caller answered once its batch is committed.
// Under load a commit (its write of the shared pages, its sync) serves
// many runs; alone, a run waits for nobody.
#ifndef FLOOR_GROUP_COMMIT_H
#define FLOOR_GROUP_COMMIT_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "floor/store.h"

namespace shopfloor {

class GroupCommit {
public:
    // `add_runs` stores a batch (Store::add_runs, called on the writer's
    // thread only); at most `max_batch` runs a batch.
    using AddRuns = std::function<std::vector<BatchAdded>(const std::vector<NewRun>&)>;
    explicit GroupCommit(AddRuns add_runs, size_t max_batch = 256);
    // Ends the writer; no call of add() may be under way.
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // From any thread: returns once the run's batch is committed; throws
    // the store's failure for this run (StoreError) as add_run would.
    Added add(NewRun run);
    // The runs waiting for the writer to take them (not those it is
    // committing).
    size_t waiting();

private:
    struct Waiting {
        NewRun run;
        BatchAdded result;
        std::exception_ptr failure;  // a failure that is no StoreError
        bool done = false;
    };
    void write();

    AddRuns add_runs_;
    size_t max_batch_;
    std::mutex m_;
    std::condition_variable arrived_, answered_;
    std::deque<Waiting*> waiting_;
    bool ending_ = false;
    std::thread writer_;
};

}  // namespace shopfloor

#endif
