// Group commit: one writer thread, the waiting runs a batch.
#include "floor/group_commit.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace shopfloor {

// A batch size of 0 is raised to 1; otherwise the writer would take nothing from a waiting queue
// and loop for ever.
GroupCommit::GroupCommit(AddRuns add_runs, size_t max_batch)
    : add_runs_(std::move(add_runs)), max_batch_(std::max<size_t>(max_batch, 1)) {
    writer_ = std::thread([this] { write(); });
}

GroupCommit::~GroupCommit() {
    {
        // Set under the lock, so that the writer cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_);
        ending_ = true;
    }
    arrived_.notify_one();
    writer_.join();
}

Added GroupCommit::add(NewRun run) {
    // The queue holds a pointer to this local, which stays valid because add() does not return
    // before the writer has set `done`.
    Waiting w{std::move(run), {}, nullptr, false};
    std::unique_lock lock(m_);
    waiting_.push_back(&w);
    arrived_.notify_one();
    answered_.wait(lock, [&] { return w.done; });
    if (w.failure) std::rethrow_exception(w.failure);
    if (w.result.error) throw *w.result.error;
    return w.result.added;
}

size_t GroupCommit::waiting() {
    std::lock_guard lock(m_);
    return waiting_.size();
}

void GroupCommit::write() {
    std::unique_lock lock(m_);
    for (;;) {
        arrived_.wait(lock, [&] { return !waiting_.empty() || ending_; });
        // Runs still queued at the end are committed before the thread leaves.
        if (waiting_.empty()) return;  // ending, nothing waits
        // Every run waiting now, up to a batch: those that arrive while it
        // commits go in the next.
        std::vector<Waiting*> batch;
        while (!waiting_.empty() && batch.size() < max_batch_) {
            batch.push_back(waiting_.front());
            waiting_.pop_front();
        }
        // Released during the commit, so that add() can queue runs for the next batch.
        lock.unlock();
        std::vector<NewRun> runs;
        runs.reserve(batch.size());
        for (Waiting* w : batch) runs.push_back(std::move(w->run));
        std::vector<BatchAdded> results;
        std::exception_ptr failure;
        try {
            results = add_runs_(runs);
            // Answers are matched to callers by position, so a short list fails the whole batch.
            if (results.size() != runs.size()) throw std::logic_error("the store answered a batch in part");
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        for (size_t i = 0; i < batch.size(); ++i) {
            if (failure)
                batch[i]->failure = failure;
            else
                batch[i]->result = std::move(results[i]);
            // Once the lock is released the caller may return and its Waiting is gone; nothing may
            // touch it after that.
            batch[i]->done = true;
        }
        answered_.notify_all();
    }
}

}  // namespace shopfloor
