// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include "dsp/ScaleCodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace cli {
namespace {

// QGuiApplication's and QApplication's options that take a value, and those that do not. Qt
// takes each with one dash or two, and a value after a blank or (for some) after "=".
constexpr std::string_view ToolkitOptionsWithValue[] = {"platform",
                                                        "platformpluginpath",
                                                        "platformtheme",
                                                        "plugin",
                                                        "qwindowgeometry",
                                                        "geometry",
                                                        "qwindowicon",
                                                        "icon",
                                                        "qwindowtitle",
                                                        "title",
                                                        "session",
                                                        "display",
                                                        "style",
                                                        "stylesheet",
                                                        "name",
                                                        "qmljsdebugger",
                                                        "visual",
                                                        "fontengine",
                                                        "dialogs"};
// Toolkit options that take no value: ParseCommandLine passes over each of these alone, without
// taking the argument that follows.
constexpr std::string_view ToolkitFlags[] = {"reverse", "widgetcount", "nograb",
                                             "dograb",  "sync",        "testability"};

// The option's name without its dashes and any "=value", for a toolkit option; empty otherwise.
std::string_view ToolkitName(std::string_view arg) {
    // Two dashes are tried before one, so "--style=x" and "-style" both give "style"; a word with
    // no dash gives an empty name, which is in neither table.
    if (arg.starts_with("--"))
        arg.remove_prefix(2);
    else if (arg.starts_with("-"))
        arg.remove_prefix(1);
    else
        return {};
    // With no '=', find gives npos and substr keeps the whole rest: "--platform=offscreen" gives
    // "platform", "-reverse" gives "reverse".
    return arg.substr(0, arg.find('='));
}

// A plain search over the short table; the empty name from ToolkitName never matches, as no entry
// is empty.
bool IsToolkitOptionWithValue(std::string_view name) {
    return std::find(std::begin(ToolkitOptionsWithValue), std::end(ToolkitOptionsWithValue),
                     name) != std::end(ToolkitOptionsWithValue);
}

bool IsToolkitFlag(std::string_view name) {
    return std::find(std::begin(ToolkitFlags), std::end(ToolkitFlags), name) !=
           std::end(ToolkitFlags);
}

// A cursor over argv that ParseCommandLine and a command's parser share, so the command's parser
// goes on from the word after the command word.
class Arguments {
public:
    Arguments(int argc, const char* const* argv) : argc(argc), argv(argv) {}
    bool More() const { return next < argc; }
    // Callers check More first; Take moves the cursor on by one.
    std::string_view Take() { return argv[next++]; }
    // The value of option (given as --name=value or --name value); false when there is none.
    bool Value(std::string_view arg, std::string& value) {
        // The value after '=' is taken even when empty ("--csv=" gives ""), and callers that need
        // a name reject the empty one themselves.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
            return true;
        }
        // "--jobs" as the last argument has no value, so the caller reports that it needs one.
        if (!More())
            return false;
        // The next argument is taken whatever it looks like, so "--csv -" takes "-" as the value.
        value = Take();
        return true;
    }

private:
    int argc;
    const char* const* argv;
    // Starts at 1 so that argv[0], the program, is never read as an option.
    int next = 1;
};

bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    // from_chars takes an optional '-' but no '+' or leading blank, so "+5" and " 5" fail; "688"
    // gives 688.
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // at == end rejects trailing text: "12x" reads 12 but is refused.
    return error == std::errc() && at == end && !text.empty();
}

// A number of seconds: finite and more than 0 (or 0 too, where allowed, with no upper limit);
// --seconds and --timeout at most a day.
std::string ParseTime(const char* option, const std::string& text, bool zeroAllowed,
                      std::optional<double>& into) {
    // Read as written whatever the locale, which may have a decimal comma.
    double s = 0;
    // from_chars reads a double the same way whatever the locale, so "1,5" stops at the comma and
    // fails the end check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), s);
    // isfinite refuses "inf" and "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(s))
        return std::string(option) + " takes a number of seconds, not '" + text + "'";
    // Only --start allows zero: "--start 0" passes, "--seconds 0" does not.
    if (zeroAllowed ? s < 0 : s <= 0)
        return std::string(option) +
               (zeroAllowed ? " must be 0 or more, not " : " must be more than 0, not ") + text;
    // The upper limit applies only where zero is not allowed, so --start has none while "--seconds
    // 90000" is refused; the message's 86400 is MaxSeconds.
    if (s > MaxSeconds && !zeroAllowed)
        return std::string(option) + " must be at most 86400 (a day), not " + text;
    // into is set only on success; a repeated option replaces the earlier value.
    into = s;
    return {};
}

std::string ParseJobs(const std::string& text, Options& o) {
    int jobs = 0;
    // jobs is checked to be at least 1 before the unsigned cast, so a negative count is refused,
    // not wrapped; 0, the default's "one for each core", cannot be given here.
    if (!ParseInt(text, jobs) || jobs < 1 || unsigned(jobs) > MaxJobs)
        return "--jobs takes a number of files from 1 to " + std::to_string(MaxJobs) + ", not '" +
               text + "'";
    o.jobs = unsigned(jobs);
    return {};
}

// A number of decibels, finite and 0 or more; read whatever the locale.
std::string ParseDecibels(const char* option, const std::string& text,
                          std::optional<double>& into) {
    double db = 0;
    // Read as ParseTime reads seconds: locale-free, whole text, finite; decibels have no upper
    // limit and may be 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), db);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(db))
        return std::string(option) + " takes a number of decibels, not '" + text + "'";
    if (db < 0)
        return std::string(option) + " must be 0 or more, not " + text;
    into = db;
    return {};
}

std::string ParseSize(const std::string& text, Options& o) {
    // The first lowercase 'x' splits the text: "688x391" gives 688 and 391; "688X391", "x391" and
    // "688x391x2" all fail to parse.
    const auto x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseInt(text.substr(0, x), w) ||
        !ParseInt(text.substr(x + 1), h))
        return "--size takes WIDTHxHEIGHT in pixels, such as 688x391, not '" + text + "'";
    // Width and height are each checked alone, from 1 to 16384.
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return "--size: width and height must be 1 to 16384 pixels, not " + text;
    o.width = w;
    o.height = h;
    return {};
}

std::string ParsePictureStyle(const std::string& text, Options& o) {
    // Matched exactly and with case: "Report" is refused.
    if (text == "report")
        o.pngStyle = PictureStyle::Report;
    else if (text == "trace")
        o.pngStyle = PictureStyle::Trace;
    else
        return "--png-style takes report or trace, not '" + text + "'";
    return {};
}

// N comes from the array, so the accepted codes and the error's list are the same table.
template <std::size_t N>
std::string ParseCode(const char* option, const std::string& text, const std::int32_t (&codes)[N],
                      int& value) {
    int code = 0;
    // Only a value listed in codes is taken; a well-formed number outside it is refused, leaving
    // value as it was.
    if (ParseInt(text, code) &&
        std::find(std::begin(codes), std::end(codes), code) != std::end(codes)) {
        value = code;
        return {};
    }
    std::string list;
    for (const std::int32_t c : codes)
        list += (list.empty() ? "" : ", ") + std::to_string(c);
    return std::string(option) + " takes one of " + list + ", not '" + text + "'";
}

// What the options of measure say together.
std::string CheckMeasure(const Options& o) {
    // Checked in order and the first failure is reported; inputs also holds the bare words read as
    // files, so "measure a.wav --source x" fails here.
    if (!o.source.empty() && !o.inputs.empty())
        return "measure takes --source or --input, not both";
    // An optional that holds a value counts as given, so "--start 0" is refused with a live input
    // too.
    if (o.inputs.empty() && o.start)
        return "--start goes with sound files, not with a live input";
    if (!o.inputs.empty() && o.timeout)
        return "--timeout goes with a live input, not with sound files";
    if (o.maxDeviation && o.reference.empty())
        return "--max-deviation goes with --reference";
    // With two or more files the CSV and picture of one input would be ambiguous, so they are
    // refused.
    if (o.inputs.size() > 1 && (!o.csv.empty() || !o.png.empty()))
        return "--csv and --png take one input, not " + std::to_string(o.inputs.size()) +
               " files: measure them one at a time";
    return {};
}

// One option of measure and its value, if it takes one; an error where it makes no sense.
std::string ParseMeasureOption(std::string_view arg, Arguments& args, Options& o) {
    // "--jobs=4" gives "--jobs"; the whole arg still goes to Value, which finds the '='.
    const std::string_view name = arg.substr(0, arg.find('='));
    std::string value;
    // Fills `value` from "=value" or the next argument.
    auto needValue = [&]() -> std::string {
        if (!args.Value(arg, value))
            return std::string(name) + " needs a value";
        return {};
    };
    // An option whose value is a name that cannot be empty.
    auto text = [&](std::string& into, const char* what) -> std::string {
        // Refuses both a missing value and an empty one such as "--source=".
        if (!args.Value(arg, into) || into.empty())
            return std::string(name) + " needs " + what;
        return {};
    };
    std::string error;
    if (name == "--json" || name == "--fail-on-clip") {
        // A name shorter than arg means an '=' followed, so "--json=1" and even "--json=" are
        // refused.
        if (name.size() < arg.size())
            return std::string(name) + " takes no value";
        (name == "--json" ? o.json : o.failOnClip) = true;
    } else if (name == "--source") {
        error = text(o.source, "a name or a position");
    } else if (name == "--input") {
        // The new entry is filled in place; on an error parsing stops, with the empty entry left
        // behind.
        error = text(o.inputs.emplace_back(), "a file name");
    } else if (name == "--start" || name == "--seconds" || name == "--timeout") {
        // The assignment and the test go together: the time is parsed only when needValue found a
        // value.
        if ((error = needValue()).empty())
            error = name == "--start"     ? ParseTime("--start", value, true, o.start)
                    : name == "--seconds" ? ParseTime("--seconds", value, false, o.seconds)
                                          : ParseTime("--timeout", value, false, o.timeout);
    } else if (name == "--jobs") {
        if ((error = needValue()).empty())
            error = ParseJobs(value, o);
    } else if (name == "--csv") {
        error = text(o.csv, "a file name, or - for standard output");
    } else if (name == "--png") {
        error = text(o.png, "a file name");
    } else if (name == "--reference") {
        error = text(o.reference, "a file name");
    } else if (name == "--max-deviation") {
        if ((error = needValue()).empty())
            error = ParseDecibels("--max-deviation", value, o.maxDeviation);
    } else if (name == "--png-style") {
        if ((error = needValue()).empty())
            error = ParsePictureStyle(value, o);
    } else if (name == "--vscale") {
        if ((error = needValue()).empty())
            error = ParseCode("--vscale", value, VerticalScaleCodes, o.vscale);
        // Set whenever --vscale appears, since vscale's own value cannot tell a given 2 from the
        // default.
        o.vscaleGiven = true;
    } else if (name == "--hscale") {
        if ((error = needValue()).empty())
            error = ParseCode("--hscale", value, HorizontalScaleCodes, o.hscale);
    } else if (name == "--size") {
        if ((error = needValue()).empty())
            error = ParseSize(value, o);
    } else {
        // Toolkit options are not passed over after a command word, so "-style x" here is an
        // error.
        error = "measure has no option " + std::string(name);
    }
    return error;
}

// A command's options and the files to read, after its word: words, and after "--" anything,
// name files; --help asks for the help wherever it stands; the rest are the command's options,
// which `option` reads and `check` checks together.
std::string ParseFileCommand(Arguments& args, Options& o,
                             std::string (*option)(std::string_view, Arguments&, Options&),
                             std::string (*check)(const Options&)) {
    // After "--", even a word starting with '-' names a file.
    bool onlyFiles = false; // after "--"
    while (args.More()) {
        const std::string_view arg = args.Take();
        const std::string_view name = arg.substr(0, arg.find('='));
        if (onlyFiles || !arg.starts_with("-")) {
            o.inputs.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (name == "--help" || name == "-h") {
            if (name.size() < arg.size())
                return std::string(name) + " takes no value";
            // Help stops the reading at once: later words, even unknown options, are not read and
            // check is skipped.
            o.command = Command::Help;
            return {};
        } else if (std::string error = option(arg, args, o); !error.empty()) {
            return error;
        }
    }
    // The options are checked together only once every argument has been read.
    return check(o);
}

// The options of measure and the files to read, after the word itself.
std::string ParseMeasure(Arguments& args, Options& o) {
    return ParseFileCommand(args, o, ParseMeasureOption, CheckMeasure);
}

// The options of measure that spectrogram takes too, as measure reads them.
constexpr std::string_view SharedWithMeasure[] = {"--json", "--input", "--start",  "--seconds",
                                                  "--jobs", "--csv",   "--hscale", "--size"};
// The only values --range takes.
constexpr std::int32_t ColourRanges[] = {100, 130};

// One option of spectrogram and its value; an error where it makes no sense.
std::string ParseSpectrogramOption(std::string_view arg, Arguments& args, Options& o) {
    const std::string_view name = arg.substr(0, arg.find('='));
    // Shared options go to measure's parser; --png, --source and the rest of measure's are not
    // listed, so spectrogram refuses them.
    if (std::find(std::begin(SharedWithMeasure), std::end(SharedWithMeasure), name) !=
        std::end(SharedWithMeasure))
        return ParseMeasureOption(arg, args, o);
    // One branch serves the three path options through a pointer to the field each fills.
    std::string* path = name == "-o" || name == "--output" ? &o.output
                        : name == "--output-dir"           ? &o.outputDir
                        : name == "--csv-dir"              ? &o.csvDir
                                                           : nullptr;
    if (path) {
        // The error text is chosen by which field path points at: only -o may be "-".
        if (!args.Value(arg, *path) || path->empty())
            return std::string(name) + (path == &o.output
                                            ? " needs a file name, or - for standard output"
                                            : " needs a folder");
        return {};
    }
    if (name == "--range") {
        std::string value;
        if (!args.Value(arg, value))
            return "--range needs a value";
        // "--range 120" is refused with "takes one of 100, 130".
        return ParseCode("--range", value, ColourRanges, o.range);
    }
    return "spectrogram has no option " + std::string(name);
}

// What the options of spectrogram say together.
std::string CheckSpectrogram(const Options& o) {
    const std::size_t files = o.inputs.size();
    // Unlike measure, spectrogram has no live input to fall back on.
    if (files == 0)
        return "spectrogram needs sound files to read";
    // At least one of the four outputs must be asked for.
    if (o.output.empty() && o.outputDir.empty() && o.csv.empty() && o.csvDir.empty())
        return "spectrogram needs -o FILE or --output-dir DIR for its pictures (or --csv FILE "
               "or --csv-dir DIR for their numbers)";
    if (!o.output.empty() && !o.outputDir.empty())
        return "-o and --output-dir cannot be given together";
    if (!o.csv.empty() && !o.csvDir.empty())
        return "--csv and --csv-dir cannot be given together";
    // "spectrogram a.wav b.wav -o x.png" gives "-o takes one input, not 2 files: use --output-dir
    // DIR"; with both -o and --csv, -o is named.
    if (files > 1 && (!o.output.empty() || !o.csv.empty()))
        return std::string(o.output.empty() ? "--csv" : "-o") + " takes one input, not " +
               std::to_string(files) + " files: use " +
               (o.output.empty() ? "--csv-dir" : "--output-dir") + " DIR";
    return {};
}

// The options of spectrogram and the files to read, after the word itself. Its pictures are
// larger than measure's, and on the scale a spectrogram is mostly read on.
std::string ParseSpectrogram(Arguments& args, Options& o) {
    // Set before parsing, so --hscale and --size given on the command line replace these defaults.
    o.hscale = -1;
    o.width = 1200;
    o.height = 600;
    return ParseFileCommand(args, o, ParseSpectrogramOption, CheckSpectrogram);
}

// The command that the options before any command word ask for; what is wrong with them.
std::string ChooseCommand(Options& o, bool help, bool version, bool listSources) {
    // Help wins over every other flag, and passes through when a command's parser chose it.
    if (help || o.command == Command::Help) {
        o.command = Command::Help;
        return {};
    }
    // A command word decides the command, so "--version measure a.wav" measures and --version is
    // dropped.
    if (o.command == Command::Measure || o.command == Command::Spectrogram)
        return {};
    if (version && listSources)
        return "--version and --list-sources cannot be given together";
    if (version)
        o.command = Command::Version;
    else if (listSources)
        o.command = Command::ListSources;
    else if (o.json)
        return "--json goes with --list-sources or measure";
    // Nothing asked for: the command stays Window, as with no arguments.
    return {};
}

} // namespace

Parsed ParseCommandLine(int argc, const char* const* argv) {
    Parsed parsed;
    Options& o = parsed.options;
    Arguments args(argc, argv);
    bool listSources = false, version = false, help = false;
    while (args.More()) {
        const std::string_view arg = args.Take();
        const std::string_view name = arg.substr(0, arg.find('='));
        // The command's parser reads every remaining argument, so the loop ends after it.
        if (arg == "measure") {
            o.command = Command::Measure;
            parsed.error = ParseMeasure(args, o);
            if (!parsed.error.empty())
                return parsed;
            break;
        }
        if (arg == "spectrogram") {
            o.command = Command::Spectrogram;
            parsed.error = ParseSpectrogram(args, o);
            if (!parsed.error.empty())
                return parsed;
            break;
        }
        // These flags take no value, so "--version=1" is refused.
        const bool flag = name == "--help" || name == "-h" || name == "--version" ||
                          name == "--list-sources" || name == "--json";
        if (flag && name.size() < arg.size()) {
            parsed.error = std::string(name) + " takes no value";
            return parsed;
        }
        if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--list-sources") {
            listSources = true;
        } else if (name == "--json") {
            o.json = true;
        } else if (const std::string_view toolkit = ToolkitName(arg); IsToolkitFlag(toolkit)) {
        } else if (IsToolkitOptionWithValue(toolkit)) {
            // The toolkit option's value is taken and dropped: "-platform offscreen" passes over
            // "offscreen" as well.
            std::string value;
            if (!args.Value(arg, value)) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
        } else if (arg.starts_with("-")) {
            parsed.error = "unknown option " + std::string(name);
            return parsed;
        } else {
            // Any other word before a command is not a file, as the window takes none.
            parsed.error = "unknown command '" + std::string(arg) + "'";
            return parsed;
        }
    }
    // Runs after a command parse too; ParseCommandLine returns both the options and an error text
    // that is empty on success.
    parsed.error = ChooseCommand(o, help, version, listSources);
    return parsed;
}

} // namespace cli
