// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include "Version.h"
#include "cli/Measure.h"
#include "cli/Options.h"
#include "cli/OutputText.h"
#include "cli/Spectrogram.h"
#include "platform/mmsystem/Driver.h"

#include <cerrno>
#include <cstring>
#include <locale>
#include <ostream>
#include <streambuf>

namespace cli {
namespace {

// A raw string, so its quotes and line breaks print as written. RunCommand writes it unchanged for
// Command::Help.
constexpr char HelpText[] = R"(Usage: quorvane [QT-OPTION...]
       quorvane --help | --version
       quorvane --list-sources [--json]
       quorvane measure [--source NAME] [--seconds S] [--timeout S] [OPTION...]
       quorvane measure [--start T] [--seconds S] [--jobs N] [OPTION...] FILE...
       quorvane spectrogram (-o FILE | --output-dir DIR) [OPTION...] FILE...

Without arguments, or with only Qt's own options (-platform NAME, -style NAME, ...),
quorvane opens its window. Otherwise it works on the command line, without a window.

  -h, --help        show this help and exit
  --version         show the version and exit
  --list-sources    list the inputs the window lists, in its order: position,
                    description, the server's name, channels, rate, default,
                    monitor (tab-separated; --json: a JSON array)

measure records from an input, or reads sound files, and analyses each as the
window does, one 4096-point spectrum for every block of 2048 samples:
  --source NAME     the input: its server name, its description or its position
                    in --list-sources (default: the default input)
  FILE..., --input FILE
                    sound files instead (WAV, FLAC, Ogg Vorbis, ...), each
                    reported in the order given; the spectrum is of their
                    channels averaged, at 44,100 Hz; the levels of their own
                    samples, overall and per channel
  --start T         where to start reading each file, in seconds (default 0)
  --seconds S       how long to record (default 5), or how much of each file to
                    read (default: all of it); more than 0, at most 86400
  --timeout S       how long to wait for each block while the input delivers
                    nothing, as a sound server may after a stream ends (default
                    10); past it, what was analysed is reported, not complete
  --jobs N          files measured at once (default: one for each core)
  --json            each summary as one JSON object on one line
  --csv FILE        one line per bin: frequency in Hz, mean and maximum level in
                    dBFS over the blocks; - writes it to standard output and the
                    summary to standard error (one input only)
  --png FILE        a picture of the spectrum: the mean and the maximum level of
                    every bin over the blocks, with the window's scales, a title
                    and a legend; - writes it to standard output and the summary
                    to standard error (one input only)
  --png-style trace the picture is instead the trace of the last block, pixel
                    for pixel as the window draws it (--png-style report: the
                    default picture)
  --vscale CODE     vertical scale of the picture: 1 2 4 8 16 32 (linear),
                    -2 (square root), 100 130 (dB), 70 120 (dB HL); default 100
                    for the report, 2 (the window's) for the trace
  --hscale CODE     horizontal scale: 1 2 3 (bins per column), -1 (logarithmic);
                    default 1
  --size WxH        size of the picture in pixels (default 688x391)
  --fail-on-clip    exit with status 3 when a block clipped
  --reference FILE  compare the mean spectrum with a table in the form of --csv
                    (an earlier measure's, or the window's saved reference),
                    as --csv would write it, over the bins where the reference
                    lies within 60 dB of its own peak: the summary gives the
                    mean and the greatest difference in dB
  --max-deviation DB
                    exit with status 4 when the greatest difference is more
                    than DB (with --reference)

spectrogram draws each file over time from the analysis measure makes of it,
every block: time from left to right, frequency upwards, each bin's level in
colour, with a colour bar in dBFS, the axes and a title. A column of the picture
that covers several blocks shows each bin's greatest level among them. Files are
drawn at once on all cores; one that cannot be read is reported and the rest go
on.
  -o FILE           the picture (PNG) of a lone file; - writes it to standard
                    output (and --json's lines to standard error)
  --output-dir DIR  the picture of each file as DIR/NAME.png, NAME being the
                    file's name without its extension (two files of one NAME are
                    refused)
  --csv FILE        the numbers behind the picture of a lone file: a header
                    (time_s and the bins' frequencies), then a line for each
                    column of the picture: its start in seconds and each bin's
                    level in dBFS
  --csv-dir DIR     the same for each file, as DIR/NAME.csv
  --size WxH        the whole picture in pixels (default 1200x600)
  --hscale CODE     the frequency axis: 1 2 3 (linear), -1 (logarithmic, the
                    default)
  --range DB        the colours' span below full scale: 100 or 130 (default 100)
  --start T, --seconds S, --jobs N, --input FILE
                    as for measure
  --json            for each file, measure's summary as one JSON line, and "png"
                    and "csv": the paths written (null where none)

An output file appears whole or not at all, with the old file's permissions; a
link is written through, a device or FIFO written straight into, and a file
without write permission is refused. No two outputs may name one file, and no
output a file measured or the reference. Numbers are written with a point in
every locale.

Ctrl+C stops a measure or a spectrogram: what was analysed is reported, not
complete, and written; a second Ctrl+C ends it at once.

Exit status, the worst of the inputs': 0 done; 1 an input or a file could not
be opened, read or written (standard output included), or is not complete (it
went away, delivered nothing for --timeout, shrank, or holds samples that are no
number), or the reference is no spectrum's table; 2 a usage error; 3 a block
clipped with --fail-on-clip; 4 the spectrum lies further from --reference than
--max-deviation; 130 interrupted.
)";

int ListSources(bool json, std::ostream& out, std::ostream& err) {
    // The count comes from the device layer. Positions printed below are its indices, 0 to count -
    // 1.
    const UINT count = waveInGetNumDevs();
    // With no device, only standard error is written, and the status is a failure.
    if (count == 0) {
        err << "quorvane: no input sources: no sound server answered and ALSA lists no capture "
               "device\n";
        return ExitFailed;
    }
    if (json)
        out << "[";
    else
        out << "position\tdescription\tserver_name\tchannels\trate\tdefault\tmonitor\n";
    for (UINT id = 0; id < count; ++id) {
        mmsystem::InputDevice d;
        // A device whose details cannot be read is left out, but the positions of the rest keep
        // their indices.
        if (mmsystem::GetInputDevice(id, d) != MMSYSERR_NOERROR)
            continue;
        if (json) {
            // Each JSON object goes on its own line, indented by one space, with commas between
            // objects. The numbers pass through JsonCount.
            out << (id ? ",\n " : "\n ") << "{\"position\": " << id
                << ", \"description\": " << JsonString(d.Name)
                << ", \"server_name\": " << JsonString(d.ServerName)
                << ", \"channels\": " << JsonCount(d.Channels)
                << ", \"rate\": " << JsonCount(d.Rate)
                << ", \"default\": " << (d.Default ? "true" : "false")
                << ", \"monitor\": " << (d.Monitor ? "true" : "false") << "}";
        } else {
            // A zero channel count or rate is written as an empty field rather than "0". Names
            // pass through TabField for the tab-separated form.
            out << id << '\t' << TabField(d.Name) << '\t' << TabField(d.ServerName) << '\t'
                << (d.Channels ? std::to_string(d.Channels) : "") << '\t'
                << (d.Rate ? std::to_string(d.Rate) : "") << '\t' << (d.Default ? "yes" : "no")
                << '\t' << (d.Monitor ? "yes" : "no") << '\n';
        }
    }
    // The array was opened above whenever json is set, so it is closed on the same condition.
    if (json)
        out << "\n]\n";
    return ExitOk;
}

} // namespace

// The arguments are parsed only to decide. A parse error also counts, so that Run can report it;
// only an error-free parse that leaves Command::Window keeps the window.
bool WantsCommandLine(int argc, const char* const* argv) {
    const Parsed parsed = ParseCommandLine(argc, argv);
    return !parsed.error.empty() || parsed.options.command != Command::Window;
}

namespace {

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // Parsed afresh from the same arguments WantsCommandLine saw.
    const Parsed parsed = ParseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        err << "quorvane: " << parsed.error << "\nTry 'quorvane --help' for more information.\n";
        // Every parse error gives the usage status, after a hint on standard error.
        return ExitUsage;
    }
    const Options& o = parsed.options;
    switch (o.command) {
    case Command::Help:
        out << HelpText;
        return ExitOk;
    case Command::Version:
        out << ProgramTitle << "\nLicence GPL-3.0-or-later: free software, without warranty.\n";
        return ExitOk;
    case Command::ListSources:
        return ListSources(o.json, out, err);
    case Command::Measure:
        return Measure(o, out, err);
    case Command::Spectrogram:
        return Spectrogram(o, out, err);
    case Command::Window:
        // Window breaks out to the usage status below.
        break;
    }
    return ExitUsage;
}

// Standard output as the commands write it, passed on as it comes, with the reason of the first
// write that failed: by the time a command is done, errno tells of other calls.
class FirstWriteError : public std::streambuf {
public:
    // Wraps the stream's buffer without owning it, so it must outlive this object.
    explicit FirstWriteError(std::streambuf* to) : to(to) {}
    // errno of the first failed write. It is 0 when none failed, or when the failing call left
    // errno at 0.
    int Error() const { return error; }

protected:
    int_type overflow(int_type c) override {
        // EOF here asks only for a flush of this unbuffered stream, so success is reported without
        // a write.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        // errno is cleared so that what Keep reads comes from this call and not from an earlier
        // one.
        errno = 0;
        const int_type put = to->sputc(traits_type::to_char_type(c));
        if (traits_type::eq_int_type(put, traits_type::eof()))
            Keep();
        return put;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        const std::streamsize put = to->sputn(text, count);
        // A short count counts as a failure, as a full disk or closed pipe would give.
        if (put < count)
            Keep();
        return put;
    }
    int sync() override {
        errno = 0;
        const int synced = to->pubsync();
        // A failed flush of the underlying buffer is also recorded.
        if (synced != 0)
            Keep();
        return synced;
    }

private:
    void Keep() {
        // Only the first reason is kept, because later ones often follow from it.
        if (error == 0)
            error = errno;
    }
    std::streambuf* to;
    int error = 0;
};

// Standard output is checked to its end (a full disk, a closed pipe): a command that would have
// succeeded fails instead, and says so.
int CheckedOutput(int status, std::ostream& out, const FirstWriteError& written,
                  std::ostream& err) {
    // Flush first, so a failure in still-buffered bytes sets failbit before the check.
    out.flush();
    // Only the statuses that mean success (0, 3 and 4) are turned into a write failure; a usage
    // error or a failure keeps its own status. For example, a measure that clipped, giving 3, with
    // a closed pipe returns 1.
    if (!out.fail() || (status != ExitOk && status != ExitClipped && status != ExitDeviates))
        return status;
    const int number = written.Error();
    err << "quorvane: cannot write to standard output"
        << (number ? std::string(": ") + std::strerror(number) : std::string()) << "\n";
    return ExitFailed;
}

} // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // Commands write through this wrapper to out's own buffer, so each failed write of standard
    // output is caught as it happens.
    FirstWriteError written(out.rdbuf());
    std::ostream checked(&written);
    // Numbers for other programs never follow a locale, whatever the toolkit sets meanwhile.
    checked.imbue(std::locale::classic());
    // err is imbued directly, since its failures are not checked.
    err.imbue(std::locale::classic());
    const int status = RunCommand(argc, argv, checked, err);
    // The status is checked only after the command has returned, so output still buffered is
    // counted too.
    return CheckedOutput(status, checked, written, err);
}

} // namespace cli
