// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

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
// Flags that take no value. They are matched by the exact name that ToolkitName leaves, so
// "-reverse", "--reverse" and "--reverse=x" all match "reverse".
constexpr std::string_view ToolkitFlags[] = {"reverse", "widgetcount", "nograb",
                                             "dograb",  "sync",        "testability"};

// The option's name without its dashes and any "=value", for a toolkit option; empty otherwise.
std::string_view ToolkitName(std::string_view arg) {
    // Two dashes are tested before one because "--platform" also starts with "-". Without this
    // order the name would keep a dash and match no table entry. An argument without a dash gives
    // an empty name, which no table holds, so it falls through to the later branches.
    if (arg.starts_with("--"))
        arg.remove_prefix(2);
    else if (arg.starts_with("-"))
        arg.remove_prefix(1);
    else
        return {};
    // With no '=', find returns npos and substr keeps everything. For example, "--platform=xcb"
    // gives "platform", and "-style" gives "style".
    return arg.substr(0, arg.find('='));
}

// Exact, case-sensitive linear search over the names that take a value. "Platform" does not match.
bool IsToolkitOptionWithValue(std::string_view name) {
    return std::find(std::begin(ToolkitOptionsWithValue), std::end(ToolkitOptionsWithValue),
                     name) != std::end(ToolkitOptionsWithValue);
}

// The same search over the flags.
bool IsToolkitFlag(std::string_view name) {
    return std::find(std::begin(ToolkitFlags), std::end(ToolkitFlags), name) !=
           std::end(ToolkitFlags);
}

// A cursor over argv that starts at 1, past the program's name. ParseCommandLine passes the same
// object to ParseMeasure, so measure's options are read from where the top-level loop stopped.
class Arguments {
public:
    // Only the pointer is kept, so argv must outlive the object.
    Arguments(int argc, const char* const* argv) : argc(argc), argv(argv) {}
    bool More() const { return next < argc; }
    // Only call this while More() is true, because it reads argv[next] without a check.
    std::string_view Take() { return argv[next++]; }
    // The value of option (given as --name=value or --name value); false when there is none.
    bool Value(std::string_view arg, std::string& value) {
        // Only the first '=' splits, so "--input=a=b.wav" gives "a=b.wav". "--seconds=" gives an
        // empty value and true, and the caller must reject that.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
            return true;
        }
        // With no argument left, the option has no value, and the cursor stays where it is.
        if (!More())
            return false;
        // The next argument is taken whatever it looks like, so "--input --json" makes the input
        // "--json".
        value = Take();
        return true;
    }

private:
    int argc;
    const char* const* argv;
    int next = 1;
};

// from_chars reads base-10 digits with an optional minus, with no plus sign and no blanks. The
// whole text must be consumed, so "688" passes while "688 " and "+5" fail. An out-of-range number
// gives result_out_of_range and so false.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// On any error o.seconds is left as it was, and a message comes back. The checks run in this
// order: syntax, then sign, then upper bound.
std::string ParseSeconds(const std::string& text, Options& o) {
    // Read as written whatever the locale, which may have a decimal comma.
    double s = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), s);
    // from_chars accepts "inf" and "nan", and isfinite turns those away here with the syntax
    // message. "1e3" passes as 1000.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(s))
        return "--seconds takes a number of seconds, not '" + text + "'";
    // Zero and "-0" both land here.
    if (s <= 0)
        return "--seconds must be more than 0, not " + text;
    if (s > MaxSeconds)
        return "--seconds must be at most 86400 (a day), not " + text;
    o.seconds = s;
    return {};
}

// The text is split at the first lowercase 'x', so "688x391" gives 688 by 391. "688X391" and
// "1x2x3" fail, the latter because "2x3" is not a whole integer. An empty side also fails
// ParseInt.
std::string ParseSize(const std::string& text, Options& o) {
    const auto x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseInt(text.substr(0, x), w) ||
        !ParseInt(text.substr(x + 1), h))
        return "--size takes WIDTHxHEIGHT in pixels, such as 688x391, not '" + text + "'";
    // Both sides are checked before anything is stored, so a rejected size leaves o.width and
    // o.height as they were.
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return "--size: width and height must be 1 to 16384 pixels, not " + text;
    o.width = w;
    o.height = h;
    return {};
}

// Exact, case-sensitive, so "Report" is refused.
std::string ParsePictureStyle(const std::string& text, Options& o) {
    if (text == "report")
        o.pngStyle = PictureStyle::Report;
    else if (text == "trace")
        o.pngStyle = PictureStyle::Trace;
    else
        return "--png-style takes report or trace, not '" + text + "'";
    return {};
}

// N is taken from the array, so the error lists exactly the table passed in. For codes {1, 2} and
// text "5", the message reads "... takes one of 1, 2, not '5'". value is written only on success.
template <std::size_t N>
std::string ParseCode(const char* option, const std::string& text, const std::int32_t (&codes)[N],
                      int& value) {
    int code = 0;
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

// The options of measure, after the word itself.
std::string ParseMeasure(Arguments& args, Options& o) {
    // Consumes every remaining argument. The first error ends the loop and is returned.
    while (args.More()) {
        const std::string_view arg = args.Take();
        // Matching goes by the text before '=', so "--seconds=5" and "--seconds 5" both reach the
        // "--seconds" branch.
        const std::string_view name = arg.substr(0, arg.find('='));
        std::string value;
        auto needValue = [&]() -> std::string {
            if (!args.Value(arg, value))
                return std::string(name) + " needs a value";
            return {};
        };
        // An option whose value is a name that cannot be empty.
        auto text = [&](std::string& into, const char* what) -> std::string {
            if (!args.Value(arg, into) || into.empty())
                return std::string(name) + " needs " + what;
            return {};
        };
        std::string error;
        // Help returns at once, and the arguments after it are not read or checked.
        if (name == "--help" || name == "-h") {
            o.command = Command::Help;
            return {};
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "--fail-on-clip") {
            o.failOnClip = true;
        } else if (name == "--source") {
            error = text(o.source, "a name or a position");
        } else if (name == "--input") {
            error = text(o.input, "a file name");
        } else if (name == "--seconds") {
            // needValue's result is stored in error. Only when it is empty does value hold text
            // worth parsing.
            if ((error = needValue()).empty())
                error = ParseSeconds(value, o);
        } else if (name == "--csv") {
            error = text(o.csv, "a file name, or - for standard output");
        } else if (name == "--png") {
            error = text(o.png, "a file name");
        } else if (name == "--png-style") {
            if ((error = needValue()).empty())
                error = ParsePictureStyle(value, o);
        } else if (name == "--vscale") {
            if ((error = needValue()).empty())
                error = ParseCode("--vscale", value, VerticalScaleCodes, o.vscale);
            o.vscaleGiven = true;
        } else if (name == "--hscale") {
            if ((error = needValue()).empty())
                error = ParseCode("--hscale", value, HorizontalScaleCodes, o.hscale);
        } else if (name == "--size") {
            if ((error = needValue()).empty())
                error = ParseSize(value, o);
        } else if (arg.starts_with("-")) {
            error = "measure has no option " + std::string(name);
        } else {
            // measure takes no bare word, so a file name given without --input lands here.
            error = "measure takes no argument '" + std::string(arg) + "'";
        }
        if (!error.empty())
            return error;
    }
    // This is checked after the loop, so the two options clash whatever their order.
    if (!o.source.empty() && !o.input.empty())
        return "measure takes --source or --input, not both";
    return {};
}

} // namespace

// Switches are gathered in flags and decided after the loop, so their order does not matter:
// "--json --list-sources" works as well as the reverse.
Parsed ParseCommandLine(int argc, const char* const* argv) {
    Parsed parsed;
    Options& o = parsed.options;
    Arguments args(argc, argv);
    bool listSources = false, version = false, help = false;
    while (args.More()) {
        const std::string_view arg = args.Take();
        const std::string_view name = arg.substr(0, arg.find('='));
        // Only the whole word selects measure. Options seen before it stay in o, so "--json
        // measure" sets json. ParseMeasure has taken every argument left, hence the break.
        if (arg == "measure") {
            o.command = Command::Measure;
            parsed.error = ParseMeasure(args, o);
            if (!parsed.error.empty())
                return parsed;
            break;
        }
        // Help is only noted, not returned, so a later bad argument still fails: "--help --bogus"
        // is a usage error.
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
            // The value is read and dropped so that it is not taken as a command: in "-platform
            // xcb", "xcb" is consumed here.
            std::string value;
            if (!args.Value(arg, value)) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
        } else if (arg.starts_with("-")) {
            parsed.error = "unknown option " + std::string(name);
            return parsed;
        } else {
            parsed.error = "unknown command '" + std::string(arg) + "'";
            return parsed;
        }
    }
    // Help outranks everything else, including --version, --list-sources and a measure whose
    // options were valid.
    if (help || o.command == Command::Help) {
        o.command = Command::Help;
        return parsed;
    }
    // Once measure is chosen, a top-level --version or --list-sources is not looked at.
    if (o.command == Command::Measure)
        return parsed;
    // Each bool counts as 0 or 1, so the sum is 2 only when both were given.
    if (version + listSources > 1) {
        parsed.error = "--version and --list-sources cannot be given together";
    } else if (version) {
        o.command = Command::Version;
    } else if (listSources) {
        o.command = Command::ListSources;
    } else if (o.json) {
        parsed.error = "--json goes with --list-sources or measure";
    }
    // With no switch given, o.command keeps the Options default.
    return parsed;
}

} // namespace cli
