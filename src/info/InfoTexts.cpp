// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/InfoTexts.h"

#include "Version.h"

#include <array>
#include <cstddef>

namespace {

// Written once and placed at the end of both texts by Join.
constexpr char Site[] = "https://quorvane.org/";

// Joins string literals at compile time, so the title and the address are written once.
template <std::size_t... N> constexpr auto Join(const char (&... parts)[N]) {
    // Each N counts a terminator, so the sum less one per part, plus one, leaves room for the
    // characters and a single terminator. Join("ab", "c") has N of 3 and 2, so 3 + 2 - 2 + 1 = 4
    // chars: a, b, c and the zeroed last one.
    std::array<char, (N + ...) - sizeof...(N) + 1> text{};
    std::size_t at = 0;
    // Copies each part up to its first null; the value-initialised array keeps a zero after the
    // last character.
    for (const char* part : {static_cast<const char*>(parts)...})
        while (*part)
            text[at++] = *part++;
    return text;
}

// ProgramTitle must be a char array, not a pointer, for Join to take its size; the text ends with
// the indented address after "See also".
constexpr auto About = Join(ProgramTitle,
                            "\n"
                            "\n"
                            "Samples an audio input stream in 16-bit 44.1kHz mono (usually "
                            "average of left and right channels, if source is stereo),\n"
                            "then uses a Fast Fourier Transform to yield the spectral "
                            "analysis in real-time.\n"
                            "\n"
                            "See also\n"
                            "   ",
                            Site);

// Built the same way as About, with the title first and the address last. The lines carry their
// own newlines and leading spaces, so the box shows them as written.
constexpr auto ReleaseNotes = Join(
    ProgramTitle,
    "\n"
    "\n"
    "Samples an audio input stream in 16-bit 44.1kHz mono (usually average of left and right\n"
    " channels, if source is stereo), then uses a Fast Fourier Transform to yield the spectral\n"
    " analysis in real time.\n"
    "\n"
    "Version 2.9\n"
    " Introduced 32x32->64bit calcs, Jan2011. More headroom, lower noise floor.\n"
    " Improved axis options and labelling of scale on vertical axis, Feb2011.\n"
    "\n"
    "Version 2.8\n"
    " - supports multiple 'wave input' devices (multiple soundcards on WinXP and older, or the "
    "new sound model in Vista and later).\n"
    " - allows the relevant mixer to be summoned easily (useful for source-selection in WinXP "
    "and older).\n"
    " - began to implement a meaningful vertical scale.\n"
    "\n"
    "Technical info:\n"
    " Peak-level bargraph shows the difference between the most positive-going and most\n"
    "  negative-going peak in a sound sample. 'Clip' indicates onset of ADC clipping, ie\n"
    "  sample values of +32767 or -32768 being present.\n"
    " The vertical amplitude scale runs to 32768. For the linear scales, each small tick "
    "represents\n"
    "  1024, i.e. 1/32nd of full-scale. Large ticks represent 4096, i.e. 1/8th of full-scale.\n"
    "  Only a single frequency, with no other components present, can reach full scale\n"
    "  without the input clipping.\n"
    " Spectrum obtained using a 4096-sample FFT with a Hanning (raised cosine) window-function.\n"
    "\n"
    "\n"
    "Known bugs/limitations:\n"
    " * For speed and efficiency, fixed-point integer arithmetic is used for all FFT "
    "calculations\n"
    "   (the program will run quite satisfactorily under Windows95 on a 66MHz 486 processor).\n"
    "   The numeric precision chosen leaves the noise level and spurious responses of the FFT\n"
    "   less than perfect: a very strong stimulus frequency can produce a series of spurious\n"
    "   responses with amplitudes at least 66dB below that of the stimulus. So take care when\n"
    "   reading plots on the square-root and logarithmic scales, and with linear\n"
    "   magnifications of x8 or more.\n"
    "   Again relating to speed, fixed point arithmetic, and avoidance of numeric overflow,\n"
    "   source data is internally divided by 8 after windowing and prior to FFT.\n"
    " * If a sound device is added/removed (e.g. USB audio device, or in Vista/Win7 an audio "
    "jack\n"
    "   is plugged/unplugged) while the program is running but idle, then the selected audio "
    "source\n"
    "   in the dropdown box may subsequently change unexpectedly.\n"
    "\n"
    "See also\n"
    "   ",
    Site);

} // namespace

const char* const AboutCaption = "About Quorvane";
// data() of a constexpr array at namespace scope is a constant address, so these pointers are
// constant-initialised and set before any dynamic initialisation that reads them. The arrays live
// for the whole program.
const char* const AboutText = About.data();
// The captions are plain literals; only the texts need joining.
const char* const ReleaseNotesCaption = "Release Notes - Quorvane";
const char* const ReleaseNotesText = ReleaseNotes.data();
