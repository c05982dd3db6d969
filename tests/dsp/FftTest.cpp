// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

// Points compare by exact raw values, so a single differing bit in either part fails; every
// transform test here relies on bit-for-bit equality rather than a tolerance.
static bool operator==(const FixedComplex& a, const FixedComplex& b) {
    return a.re == b.re && a.im == b.im;
}

// Lets gtest print a point as (re, im) when an assertion on points fails.
static std::ostream& operator<<(std::ostream& os, const FixedComplex& p) {
    return os << '(' << p.re << ", " << p.im << ')';
}

namespace {

using Points = std::vector<FixedComplex>;

Points Transformed(const fft& f, const Points& input) {
    // The fill value is nonzero and unlikely as output, so a bin the transform leaves unwritten
    // shows up as a mismatch instead of passing as a zero.
    Points output(f.Size, FixedComplex{12345, -54321}); // every point must be overwritten
    f.Transform(input.data(), output.data());
    return output;
}

// A plain model of the transform written from the rules: bit-reversed copy, then every stage in
// 64-bit arithmetic with the 32-bit wrap done by hand.
Points Model(const fft& f, const Points& input) {
    const std::int32_t n = f.Size;
    Points out(n);
    // Output slot i takes the input at i with its Order bits reversed; for Order 3, slot 1 (binary
    // 001) reads input 4 (binary 100), as in the table of OrderThreeTables.
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t r = 0;
        for (std::int32_t b = 0; b < f.Order; ++b)
            r |= ((i >> b) & 1) << (f.Order - 1 - b);
        out[i] = input[r];
    }
    // Keeps the low 32 bits and reads them as signed, so 2^31 becomes -2^31, the same wrap that
    // Low32 and WrapAdd perform.
    auto wrap = [](std::int64_t v) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF));
    };
    // Each stage pairs points span apart inside groups of 2*span; stride picks the twiddle, so the
    // first stage (span 1) uses only index 0, and the last (span n/2) uses indices 0 to n/2-1.
    for (std::int32_t span = 1; span < n; span *= 2) {
        const std::int32_t stride = n / (2 * span);
        for (std::int32_t j = 0; j < span; ++j) {
            const std::int64_t wc = f.CosTable[stride * j];
            const std::int64_t ws = f.SinTable[stride * j];
            for (std::int32_t g = 0; g < stride; ++g) {
                FixedComplex& a = out[2 * span * g + j];
                FixedComplex& b = out[2 * span * g + j + span];
                // Multiplies b by the twiddle cos + i·sin in 64 bits, then shifts down 16
                // (rounding toward minus infinity, as ShiftDown does) before wrapping.
                const std::int64_t tr = wrap((wc * b.re - ws * b.im) >> 16);
                const std::int64_t ti = wrap((ws * b.re + wc * b.im) >> 16);
                // The sum is held aside because b's new value still needs the old a; a is written
                // last.
                const FixedComplex p{wrap(a.re + tr), wrap(a.im + ti)};
                b = {wrap(a.re - tr), wrap(a.im - ti)};
                a = p;
            }
        }
    }
    return out;
}

// Both parts are uniform over [-limit, limit] inclusive, and the fixed seed makes each case repeat
// exactly.
Points Random(std::int32_t n, std::int32_t limit, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::int32_t> value(-limit, limit);
    Points p(n);
    for (auto& x : p)
        x = {value(rng), value(rng)};
    return p;
}

TEST(FixedPoint, RulesOnRawValues) {
    using namespace fixedpoint;
    constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
    // min32 squared is exactly 2^62, so Product must multiply in full 64 bits without overflowing.
    EXPECT_EQ(Product(min32, min32), std::int64_t{1} << 62);
    EXPECT_EQ(Product(max32, -65536), -(std::int64_t{max32} << 16));
    // ShiftDown rounds toward minus infinity: -1 stays -1 and -65537 gives -2, while 65537 gives
    // 1.
    EXPECT_EQ(ShiftDown(-1, 16), -1);
    EXPECT_EQ(ShiftDown(-65537, 16), -2);
    EXPECT_EQ(ShiftDown(65537, 16), 1);
    // Low32 keeps the low 32 bits: 2^32 + 5 gives 5, and max32 + 1 gives min32.
    EXPECT_EQ(Low32((std::int64_t{1} << 32) + 5), 5);
    EXPECT_EQ(Low32(std::int64_t{max32} + 1), min32);
    EXPECT_EQ(WrapAdd(max32, 1), min32);
    EXPECT_EQ(WrapSub(min32, 1), max32);
    EXPECT_EQ(WrapAdd(-7, 3), -4);
}

// For order 12, Size is 2^12 = 4096, LastStage is Order - 1, and twiddles are scaled by 2^16 with
// a matching shift of 16.
TEST(Fft, Fields) {
    const fft f(12);
    EXPECT_EQ(f.Order, 12);
    EXPECT_EQ(f.LastStage, 11);
    EXPECT_EQ(f.Size, 4096);
    EXPECT_EQ(f.TwiddleScale, 65536);
    EXPECT_EQ(f.TwiddleShift, 16);
}

// Order 0, a negative order and order 31 must throw; the kernel test below still builds orders 1
// to 13.
TEST(Fft, RejectsOrdersOutsideRange) {
    EXPECT_THROW(fft(0), std::invalid_argument);
    EXPECT_THROW(fft(-3), std::invalid_argument);
    EXPECT_THROW(fft(31), std::invalid_argument);
}

TEST(Fft, OrderThreeTables) {
    const fft f(3);
    const std::int32_t reverse[] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The expected values are written out rather than computed, so the exact rounding is pinned:
    // 65536 appears only at index 0, and the quarter and half turns give ±65535.
    const std::int32_t cosines[] = {65536, 46340, 0, -46340, -65535, -46340, 0, 46340};
    const std::int32_t sines[] = {0, 46340, 65535, 46340, 0, -46340, -65535, -46340};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.BitReverse[i], reverse[i]) << i;
        EXPECT_EQ(f.CosTable[i], cosines[i]) << i;
        EXPECT_EQ(f.SinTable[i], sines[i]) << i;
    }
}

TEST(Fft, OrderTwelveTableEntries) {
    const fft f(12);
    struct Entry {
        int index;
        std::int32_t cosine;
        std::int32_t sine;
    };
    // For 4096 points, index 512 is an eighth of a turn and 1024 a quarter; index 1 has sine 100,
    // from 65536·sin(2π/4096) ≈ 100.5.
    for (const Entry& e : {Entry{0, 65536, 0}, Entry{1, 65535, 100}, Entry{512, 46340, 46340},
                           Entry{1024, 0, 65535}}) {
        EXPECT_EQ(f.CosTable[e.index], e.cosine) << e.index;
        EXPECT_EQ(f.SinTable[e.index], e.sine) << e.index;
    }
    // Reversing 12 bits sends bit b to bit 11 - b (for example, 1 to 2048), and applying the table
    // twice must give back every index.
    for (int bit = 0; bit < 12; ++bit)
        EXPECT_EQ(f.BitReverse[1 << bit], 1 << (11 - bit)) << bit;
    for (int i = 0; i < f.Size; ++i)
        ASSERT_EQ(f.BitReverse[f.BitReverse[i]], i) << i;
}

TEST(Fft, ZerosGiveZeros) {
    const fft f(12);
    const Points out = Transformed(f, Points(f.Size, FixedComplex{0, 0}));
    for (int k = 0; k < f.Size; ++k)
        ASSERT_EQ(out[k], (FixedComplex{0, 0})) << k;
}

// With a lone impulse at index 0, every butterfly's partner b is still zero when it is multiplied,
// so no twiddle rounding enters and each bin equals v exactly, even for odd values like 40000.
TEST(Fft, ImpulseAtZeroIsFlat) {
    const fft f(12);
    for (std::int32_t v : {65534, -65534, 1, -1, 40000}) {
        Points in(f.Size, FixedComplex{0, 0});
        in[0] = {v, 0};
        const Points out = Transformed(f, in);
        for (int k = 0; k < f.Size; ++k)
            ASSERT_EQ(out[k], (FixedComplex{v, 0})) << "v=" << v << " k=" << k;
    }
}

// An impulse at index 1 gives e^(+i2πk/N) in bin k, so the first half of the output is the twiddle
// tables themselves and the second half their exact negation; out[1024] = (0, 65535) fixes the
// exponent's sign as positive.
TEST(Fft, ImpulseAtOneGivesTheTablesWithPositiveExponent) {
    const fft f(12);
    Points in(f.Size, FixedComplex{0, 0});
    in[1] = {65536, 0};
    const Points out = Transformed(f, in);
    EXPECT_EQ(out[1], (FixedComplex{65535, 100}));
    EXPECT_EQ(out[1024], (FixedComplex{0, 65535}));
    EXPECT_EQ(out[2048], (FixedComplex{-65536, 0}));
    const int half = f.Size / 2;
    for (int k = 0; k < half; ++k) {
        ASSERT_EQ(out[k], (FixedComplex{f.CosTable[k], f.SinTable[k]})) << k;
        ASSERT_EQ(out[k + half], (FixedComplex{-f.CosTable[k], -f.SinTable[k]})) << k;
    }
}

// A constant input puts Size·v into bin 0 and exact zeros elsewhere; alternating signs move it to
// bin 2048, half the sample rate.
TEST(Fft, ConstantAndAlternatingInputsConcentrateInOneBin) {
    const fft f(12);
    struct Case {
        std::int32_t v;
        bool alternating;
        int bin;
    };
    for (const Case& c : {Case{65534, false, 0}, Case{-65534, false, 0}, Case{3, false, 0},
                          Case{65534, true, 2048}, Case{-1000, true, 2048}}) {
        Points in(f.Size);
        for (int n = 0; n < f.Size; ++n)
            in[n] = {c.alternating && n % 2 ? -c.v : c.v, 0};
        const Points out = Transformed(f, in);
        for (int k = 0; k < f.Size; ++k) {
            const FixedComplex expected =
                k == c.bin ? FixedComplex{f.Size * c.v, 0} : FixedComplex{0, 0};
            ASSERT_EQ(out[k], expected) << "v=" << c.v << " k=" << k;
        }
    }
    Points in(f.Size, FixedComplex{65534, 0});
    // 4096 × 65534 = 268427264, which still fits in 32 bits, so the bin-0 sum is exact with no
    // wrap.
    EXPECT_EQ(Transformed(f, in)[0], (FixedComplex{268427264, 0}));
}

// Random points, small and large enough to wrap, for orders on every path: each kernel the
// processor has must match the plain rules bit for bit.
TEST(Fft, EveryKernelMatchesTheArithmeticRulesExactly) {
    struct Case {
        std::int32_t order;
        std::int32_t limit;
    };
    // Limits up to INT32_MAX make both the sums and the products wrap, so the wrap rules are
    // checked alongside the ordinary path.
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    // The seed advances per case, so each order draws different points.
    std::uint32_t seed = 1;
    for (const Case& c :
         {Case{1, 65534}, Case{2, 65534}, Case{3, 65534}, Case{4, big}, Case{5, 65534},
          Case{8, big}, Case{12, 65534}, Case{12, big}, Case{13, 1 << 20}}) {
        const fft f(c.order);
        const Points in = Random(f.Size, c.limit, seed++);
        const Points expected = Model(f, in);
        // Kernels the processor lacks are skipped, and each kernel gets a fresh sentinel-filled
        // buffer so that unwritten bins are caught.
        for (FftKernel kernel : {FftKernel::Portable, FftKernel::Avx2, FftKernel::Avx512}) {
            if (!FftKernelSupported(kernel))
                continue;
            Points out(f.Size, FixedComplex{12345, -54321});
            TransformWith(kernel, f, in.data(), out.data());
            for (int k = 0; k < f.Size; ++k)
                ASSERT_EQ(out[k], expected[k])
                    << "kernel=" << static_cast<int>(kernel) << " order=" << c.order
                    << " limit=" << c.limit << " k=" << k;
        }
        // Transform itself, whichever kernel it runs, must give the model's result too.
        EXPECT_EQ(Transformed(f, in), expected) << "order=" << c.order;
    }
}

// Signal-to-noise ratio in dB of out against a double-precision DFT with the given sign of the
// exponent.
double SnrAgainstDft(const Points& in, const Points& out, int sign) {
    const int n = static_cast<int>(in.size());
    std::vector<double> c(n), s(n);
    for (int i = 0; i < n; ++i) {
        c[i] = std::cos(2.0 * std::numbers::pi * i / n);
        s[i] = sign * std::sin(2.0 * std::numbers::pi * i / n);
    }
    double signal = 0.0;
    double noise = 0.0;
    for (int k = 0; k < n; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int m = 0; m < n; ++m) {
            // The product m·k is taken modulo n in 64 bits, so the angle indexes the n-entry
            // cosine and sine tables.
            const int t = static_cast<int>((static_cast<std::int64_t>(m) * k) % n);
            re += in[m].re * c[t] - in[m].im * s[t];
            im += in[m].re * s[t] + in[m].im * c[t];
        }
        // Signal is the energy of the double-precision DFT, and noise is the squared error of out
        // against it; the ratio in dB is returned.
        signal += re * re + im * im;
        const double dr = out[k].re - re;
        const double di = out[k].im - im;
        noise += dr * dr + di * di;
    }
    return 10.0 * std::log10(signal / noise);
}

TEST(Fft, CloseToDoublePrecisionDftWithPositiveExponent) {
    const fft f(12);
    const Points in = Random(f.Size, 65534, 2024);
    const Points out = Transformed(f, in);
    // A correct transform is over 80 dB from the positive-exponent DFT, but under 10 dB from the
    // negative one, so the sign convention is checked, not just the magnitudes.
    EXPECT_GT(SnrAgainstDft(in, out, +1), 80.0);
    EXPECT_LT(SnrAgainstDft(in, out, -1), 10.0);
}

} // namespace
