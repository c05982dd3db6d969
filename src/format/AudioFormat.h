// SPDX-License-Identifier: GPL-3.0-or-later
// The one audio format the program records in, and the numbers that follow from it. Every
// layer needs these (the capture code, the wave services and their backends, the analysis, the
// display), so they live in a folder of their own that includes nothing and sits below them
// all: the platform may include it without reaching up into the program, and the analysis and
// the display without depending on the platform.
#pragma once

// 16-bit signed mono PCM at 44,100 Hz.
constexpr int SampleRate = 44100;
constexpr int BitsPerSample = 16;
constexpr int BytesPerSample = BitsPerSample / 8;
constexpr int BytesPerSecond = SampleRate * BytesPerSample; // one channel

// The recording arrives in blocks of 2048 samples (about 46 ms); each analysis takes the newest
// block with the one before it, a frame of 4096, and gives one value per bin up to half the
// sample rate.
constexpr int BlockSamples = 2048;
constexpr int BlockBytes = BlockSamples * BytesPerSample;
constexpr int FrameSamples = 2 * BlockSamples;
constexpr int BinCount = FrameSamples / 2;
// The blocks queued to the device in turn, by the window and the command line alike: while one
// comes back to be analysed, the others keep the device recording.
constexpr int QueuedBlocks = 4;
// 44100 / 4096 = 10.7666015625 Hz, exact in binary.
constexpr double BinHertz = double(SampleRate) / FrameSamples;
