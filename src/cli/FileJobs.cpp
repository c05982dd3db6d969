// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FileJobs.h"

#include "cli/Commands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {
namespace {

// Ranks statuses: a signal (128 and up) 5, usage 4, failure or unknown 3, deviation 2, clip 1,
// done 0.
int Seriousness(int status) {
    if (status >= 128)
        return 5;
    switch (status) {
    case ExitOk:
        return 0;
    case ExitClipped:
        return 1;
    case ExitDeviates:
        return 2;
    case ExitUsage:
        return 4;
    default:
        return 3; // ExitFailed, and anything else that is not done
    }
}

} // namespace

int WorseStatus(int a, int b) {
    // On a tie, a is kept: 1 and 7 both rank 3, so WorseStatus(1, 7) gives 1.
    return Seriousness(b) > Seriousness(a) ? b : a;
}

unsigned DefaultWorkers() {
    return std::max(1u, std::thread::hardware_concurrency());
}

int RunFileJobs(std::size_t count, unsigned workers, const std::function<int(std::size_t)>& job,
                const std::function<void(std::size_t)>& deliver) {
    int worst = ExitOk;
    // Limits workers to 1 through count. A count of 0 still gives 1.
    workers = unsigned(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1)));
    if (workers == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            worst = WorseStatus(worst, job(i));
            deliver(i);
        }
        return worst;
    }
    std::mutex lock;
    std::condition_variable finished;
    std::vector<int> statuses(count, ExitOk);
    std::vector<bool> done(count, false);
    // Each worker claims the next unclaimed index, so every index runs exactly once.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            const int status = job(i);
            const std::lock_guard<std::mutex> hold(lock);
            statuses[i] = status;
            done[i] = true;
            // notify_all, because the calling thread waits for one particular index, not for any.
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> hold(lock);
            // Waits in index order, so deliver follows the files' order.
            finished.wait(hold, [&] { return bool(done[i]); });
            worst = WorseStatus(worst, statuses[i]);
        }
        // Called outside the lock, so workers can record results meanwhile.
        deliver(i);
    }
    for (std::thread& t : threads)
        t.join();
    return worst;
}

} // namespace cli
