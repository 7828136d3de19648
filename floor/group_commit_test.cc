// Group commit: the runs that wait while the writer commits go in its next
// batch, each caller answered with its own run's outcome.
#include "floor/group_commit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace shopfloor;

NewRun run_named(const std::string& identity) {
    NewRun r;
    r.identity = identity;
    return r;
}

// A store's add_runs that keeps each batch's identities and answers each
// run as the test says; its first batch waits until the test lets it go.
struct Writer {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int calls = 0;
    std::vector<std::vector<std::string>> batches;

    std::vector<BatchAdded> operator()(const std::vector<NewRun>& runs) {
        std::unique_lock lock(m);
        if (calls++ == 0) cv.wait(lock, [&] { return released; });
        batches.emplace_back();
        std::vector<BatchAdded> out;
        for (const NewRun& r : runs) {
            batches.back().push_back(r.identity);
            BatchAdded b;
            if (r.identity == "refused")
                b.error = StoreError("the database refused this run", false);
            else
                b.added = {static_cast<int64_t>(r.identity.size()), r.identity != "there", "PASS"};
            out.push_back(b);
        }
        return out;
    }
    void release() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
};

TEST(GroupCommit, TheRunsWaitingDuringACommitGoTogetherEachAnsweredItsOwn) {
    Writer writer;
    GroupCommit commits([&](const std::vector<NewRun>& runs) { return writer(runs); });
    std::thread first([&] { EXPECT_TRUE(commits.add(run_named("a")).added); });
    // The first run is being committed (held); these wait meanwhile.
    const std::vector<std::string> next = {"bb", "there", "refused", "dddd"};
    std::vector<std::string> answers(next.size());
    std::vector<std::thread> callers;
    for (bool held = false; !held; std::this_thread::yield()) {
        std::lock_guard lock(writer.m);
        held = writer.calls == 1;
    }
    for (size_t i = 0; i < next.size(); ++i)
        callers.emplace_back([&, i] {
            try {
                const Added a = commits.add(run_named(next[i]));
                answers[i] = std::string(a.added ? "added " : "there ") + std::to_string(a.id);
            } catch (const StoreError& e) {
                answers[i] = std::string("failed: ") + e.what();
            }
        });
    while (commits.waiting() != next.size()) std::this_thread::yield();
    writer.release();
    first.join();
    for (std::thread& t : callers) t.join();
    ASSERT_EQ(writer.batches.size(), 2u);
    EXPECT_EQ(writer.batches[0], std::vector<std::string>{"a"});
    EXPECT_EQ(writer.batches[1].size(), next.size());  // one batch, in the order they came
    EXPECT_EQ(answers, (std::vector<std::string>{"added 2", "there 5",
                                                 "failed: the database refused this run", "added 4"}));
}

TEST(GroupCommit, AFailureOfTheWholeBatchReachesEveryCallerOfIt) {
    GroupCommit commits([](const std::vector<NewRun>&) -> std::vector<BatchAdded> {
        throw std::runtime_error("the store fell over");
    });
    for (int i = 0; i < 3; ++i) EXPECT_THROW(commits.add(run_named("x")), std::runtime_error);
}

}  // namespace
