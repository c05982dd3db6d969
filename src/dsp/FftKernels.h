// SPDX-License-Identifier: GPL-3.0-or-later
// The loops of the transform, apart from the fft class that owns the tables: each runs on an
// fft's tables and gives the same bits as the others. fft.cpp picks among them.
#pragma once

#include "dsp/fft.h"

#if defined(__x86_64__)
#define QUORVANE_FFT_X86 1
#else
#define QUORVANE_FFT_X86 0
#endif

namespace fftkernels {

// output[i] = input[BitReverse[i]]; input and output must not overlap.
void BitReversedCopy(const fft& f, const FixedComplex* __restrict input,
                     FixedComplex* __restrict output);
// Every butterfly stage, in place on the bit-reversed points.
void StagesPortable(const fft& f, FixedComplex* __restrict output);

#if QUORVANE_FFT_X86
bool HasAvx2();
bool HasAvx512();
// The vector loops assume the processor has their instructions. The copy and StagesAvx512 need
// Order >= 4; StagesAvx2 needs Order >= 3; all stages need TwiddleShift == 16.
void BitReversedCopyAvx2(const fft& f, const FixedComplex* __restrict input,
                         FixedComplex* __restrict output);
void StagesAvx2(const fft& f, FixedComplex* __restrict output);
void StagesAvx512(const fft& f, FixedComplex* __restrict output);
#endif

} // namespace fftkernels
