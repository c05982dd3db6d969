// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks recorded on a thread of their own, as a backend records them, and handled in the
// window's own event loop: each block's message goes through the message queue, whose eventfd
// wakes the loop and whose notifier hands it to the window, as while recording. Everything it
// needs is made before the first block, so that counting what a block costs counts nothing of
// the test's own.
#pragma once

#include "tests/app/RecordingForm.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <cstddef>
#include <semaphore>
#include <thread>

class PerBlockRun {
public:
    explicit PerBlockRun(RecordingForm& recording) : recording(recording) {
        capture = std::thread([this] {
            for (;;) {
                record.acquire();
                if (done)
                    return;
                this->recording.RecordBlock();
                recorded.release();
            }
        });
        // The loop runs until the block has been handed back and it is about to wait again,
        // as it would for the next block.
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &loop, [this] {
                             if (this->recording.sim.Adds() >= wanted)
                                 loop.quit();
                         });
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [this] {
            timedOut = true;
            loop.quit();
        });
        watchdog.start(60000);
    }
    ~PerBlockRun() {
        done = true;
        record.release();
        capture.join();
    }
    PerBlockRun(const PerBlockRun&) = delete;
    PerBlockRun& operator=(const PerBlockRun&) = delete;

    // One block recorded and handled; false when the loop did not get through it in time.
    bool Block() {
        wanted = recording.sim.Adds() + 1;
        record.release();
        recorded.acquire();
        loop.exec();
        return !timedOut;
    }

private:
    RecordingForm& recording;
    std::binary_semaphore record{0}, recorded{0};
    bool done = false;
    std::thread capture;
    QEventLoop loop;
    QTimer watchdog;
    std::size_t wanted = 0;
    bool timedOut = false;
};
