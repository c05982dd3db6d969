// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files handled one job each on a pool of worker threads, with the results handed on in
// the files' order: each as soon as it and every one before it are done, so that the first
// file's report never waits for the last file.
#pragma once

#include <cstddef>
#include <functional>

namespace cli {

// The more serious of two exit statuses: stopped by a signal (128 + its number), a usage
// error, a failure, a clipped block, done.
int WorseStatus(int a, int b);

// Runs job(i) for i from 0 to count - 1 on up to `workers` threads (on the calling thread alone
// where one is enough), and deliver(i) on the calling thread for each i in turn, once job(i) has
// returned. A job starts only when a worker is free, so at most `workers` run at once. Returns
// the worst of the jobs' exit statuses.
int RunFileJobs(std::size_t count, unsigned workers, const std::function<int(std::size_t)>& job,
                const std::function<void(std::size_t)>& deliver);

// The workers to use by default: one for each core.
unsigned DefaultWorkers();

} // namespace cli
