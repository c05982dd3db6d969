// SPDX-License-Identifier: GPL-3.0-or-later
// The pool of file jobs: as many at once as asked, the results handed on in the files' order on
// the calling thread as soon as each and those before it are done, and the worst status.
#include "cli/FileJobs.h"
#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits, within a bound, until done() holds; whether it did.
template <class Done> bool WaitFor(Done done) {
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms))
        if (done())
            return true;
    return done();
}

TEST(FileJobs, RunAsManyAtOnceAsAskedAndDeliverInOrderOnTheCallingThread) {
    for (const unsigned workers : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        constexpr std::size_t Count = 6;
        std::atomic<unsigned> running{0}, most{0};
        std::vector<std::size_t> delivered;
        const auto caller = std::this_thread::get_id();
        bool onCaller = true;
        const auto job = [&](std::size_t i) {
            const unsigned now = ++running;
            for (unsigned m = most; now > m && !most.compare_exchange_weak(m, now);) {
            }
            // Each of the first jobs waits until its fellow workers have theirs, so that they
            // are seen running together; later ones finish in reverse order of their start.
            WaitFor([&] { return running >= std::min<std::size_t>(workers, Count); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * (Count - i)));
            --running;
            return i == 3 ? cli::ExitClipped : cli::ExitOk;
        };
        const int status = cli::RunFileJobs(Count, workers, job, [&](std::size_t i) {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            delivered.push_back(i);
        });
        EXPECT_EQ(status, cli::ExitClipped);
        EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_TRUE(onCaller);
        EXPECT_EQ(most.load(), std::min<unsigned>(workers, Count));
    }
}

TEST(FileJobs, DeliverTheFirstBeforeTheLastIsDone) {
    std::atomic<bool> firstDelivered{false};
    bool lastSawIt = false;
    const auto job = [&](std::size_t i) {
        if (i == 3)
            lastSawIt = WaitFor([&] { return firstDelivered.load(); });
        return cli::ExitOk;
    };
    cli::RunFileJobs(4, 2, job, [&](std::size_t i) {
        if (i == 0)
            firstDelivered = true;
    });
    EXPECT_TRUE(lastSawIt) << "the first result waited for the last job";
}

struct StatusCase {
    std::vector<int> statuses;
    int worst;
};

TEST(FileJobs, TheStatusIsTheWorstOfTheJobs) {
    const StatusCase cases[] = {
        {{}, cli::ExitOk},
        {{cli::ExitOk, cli::ExitOk}, cli::ExitOk},
        {{cli::ExitOk, cli::ExitClipped, cli::ExitOk}, cli::ExitClipped},
        {{cli::ExitClipped, cli::ExitFailed, cli::ExitClipped}, cli::ExitFailed},
        // A deviation from the reference outweighs a clip, and a failure outweighs both.
        {{cli::ExitClipped, cli::ExitDeviates, cli::ExitClipped}, cli::ExitDeviates},
        {{cli::ExitDeviates, cli::ExitOk}, cli::ExitDeviates},
        {{cli::ExitDeviates, cli::ExitFailed, cli::ExitDeviates}, cli::ExitFailed},
        {{cli::ExitDeviates, 130}, 130},
        {{cli::ExitFailed, cli::ExitUsage}, cli::ExitUsage},
        {{cli::ExitFailed, 130, cli::ExitClipped}, 130},
        {{143, cli::ExitOk}, 143},
    };
    for (const StatusCase& c : cases) {
        for (const unsigned workers : {1u, 3u}) {
            std::size_t delivered = 0;
            const int status = cli::RunFileJobs(
                c.statuses.size(), workers, [&](std::size_t i) { return c.statuses[i]; },
                [&](std::size_t) { ++delivered; });
            EXPECT_EQ(status, c.worst) << c.statuses.size() << " jobs, " << workers << " workers";
            EXPECT_EQ(delivered, c.statuses.size());
        }
    }
}

} // namespace
