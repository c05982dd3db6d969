// SPDX-License-Identifier: GPL-3.0-or-later
// The fft object: its twiddle and bit-reversal tables, made once, and the choice of loops that
// each transform runs (the loops themselves are in FftKernels.cpp).
#include "dsp/fft.h"

#include "dsp/FftKernels.h"

#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>

namespace {

// Tables start on a cache line so the vector loads of twiddles never straddle two.
constexpr std::align_val_t TableAlignment{64};

// Must pass the same alignment that AllocateTable gave to new[]: the aligned and plain array
// deletes are different functions.
void FreeTable(std::int32_t* table) {
    ::operator delete[](table, TableAlignment);
}

struct TableDeleter {
    void operator()(std::int32_t* table) const { FreeTable(table); }
};

// The ints are left uninitialised; the constructor writes every entry of each table before
// anything reads it.
std::unique_ptr<std::int32_t[], TableDeleter> AllocateTable(std::int32_t size) {
    return std::unique_ptr<std::int32_t[], TableDeleter>(
        new (TableAlignment) std::int32_t[static_cast<std::size_t>(size)]);
}

} // namespace

fft::fft(std::int32_t order) {
    // Above 30, 1 << order would no longer fit in the signed 32-bit Size.
    if (order < 1 || order > 30)
        throw std::invalid_argument("fft order must lie between 1 and 30");
    Order = order;
    LastStage = order - 1;
    Size = 1 << order;
    // A shift of 16 gives a scale of 65536, so the twiddles run from -65536 to 65536.
    TwiddleShift = 16;
    TwiddleScale = 1 << TwiddleShift;

    // Held by unique_ptr until all three exist: if the second or third allocation throws, the
    // tables already made are freed, since the destructor does not run for a constructor that
    // throws.
    auto reverse = AllocateTable(Size);
    auto cosines = AllocateTable(Size);
    auto sines = AllocateTable(Size);

    for (std::int32_t i = 0; i < Size; ++i) {
        std::int32_t r = 0;
        std::int32_t b = i;
        // Reverses the low Order bits of i; for order 3, i = 6 (110) gives r = 3 (011), and i = 1
        // gives 4.
        for (std::int32_t n = 0; n < Order; ++n) {
            r = 2 * r + (b & 1);
            b >>= 1;
        }
        reverse[i] = r;
    }

    // The step is rounded to single precision on purpose: the tables carry that rounding.
    const float step = static_cast<float>(2.0 * std::numbers::pi / Size);
    for (std::int32_t i = 0; i < Size; ++i) {
        const double angle = static_cast<double>(i) * static_cast<double>(step);
        // The cast truncates toward zero; for 8 points, i = 2 gives a sine of 65536 and a cosine
        // that comes to a tiny fraction, truncated to 0.
        cosines[i] = static_cast<std::int32_t>(std::cos(angle) * TwiddleScale);
        sines[i] = static_cast<std::int32_t>(std::sin(angle) * TwiddleScale);
    }

    // Ownership passes to the raw members only now, once all three tables are filled; the
    // destructor frees them.
    BitReverse = reverse.release();
    CosTable = cosines.release();
    SinTable = sines.release();
}

fft::~fft() {
    FreeTable(BitReverse);
    FreeTable(CosTable);
    FreeTable(SinTable);
}

bool FftKernelSupported(FftKernel kernel) {
    switch (kernel) {
    case FftKernel::Portable:
        return true;
#if QUORVANE_FFT_X86
    case FftKernel::Avx2:
        return fftkernels::HasAvx2();
    case FftKernel::Avx512:
        return fftkernels::HasAvx512();
#endif
    default:
        return false;
    }
}

void TransformWith(FftKernel kernel, const fft& f, const FixedComplex* input,
                   FixedComplex* output) {
    using namespace fftkernels;
#if QUORVANE_FFT_X86
    // The vector loops are taken only from 8 points up, with the 16-bit twiddle shift, and with a
    // kernel the processor supports.
    const bool vector = f.Order >= 3 && f.TwiddleShift == 16 && FftKernelSupported(kernel);
    if (vector && kernel != FftKernel::Portable) {
        if (f.Order >= 4)
            BitReversedCopyAvx2(f, input, output);
        else
            BitReversedCopy(f, input, output);
        // At order 3 an Avx512 request runs the AVX2 stages.
        if (kernel == FftKernel::Avx512 && f.Order >= 4)
            StagesAvx512(f, output);
        else
            StagesAvx2(f, output);
        return;
    }
#else
    (void)kernel;
#endif
    BitReversedCopy(f, input, output);
    StagesPortable(f, output);
}

FftKernel BestFftKernel() {
    // A function-local static: the processor is queried on the first call only, widest kernel
    // first.
    static const FftKernel best = FftKernelSupported(FftKernel::Avx512) ? FftKernel::Avx512
                                  : FftKernelSupported(FftKernel::Avx2) ? FftKernel::Avx2
                                                                        : FftKernel::Portable;
    return best;
}

void fft::Transform(const FixedComplex* input, FixedComplex* output) const {
    TransformWith(BestFftKernel(), *this, input, output);
}
