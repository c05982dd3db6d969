// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line asks for, decided before any window exists: the toolkit's own options
// leave the window to start, the program's commands are parsed, and anything else is an error.
#include "cli/Options.h"
#include "cli/Commands.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using cli::Command;

// Puts the program name in front of the arguments, as main's argv would have it, so that the cases
// can list only what a user types. The vector is taken by value, so the name goes into this copy
// only and the caller's list is left as it was.
cli::Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "quorvane");
    return cli::ParseCommandLine(int(args.size()), args.data());
}

// One command line that must leave the window to start. The cases need no expected message,
// because the only outcome is the Window command with no error.
struct WindowCase {
    std::vector<const char*> args;
};

// Toolkit options appear here in every shape the parser must pass through: single dash and double
// dash (-platform and --platform), with a separate value (-display :1), with an attached value
// (-stylesheet=a.qss), and with no value (-reverse, -widgetcount).
TEST(CommandLine, NoArgumentsOrOnlyToolkitOptionsStartTheWindow) {
    const WindowCase cases[] = {
        {{}},
        {{"-platform", "xcb"}},
        {{"--platform", "offscreen"}},
        {{"-platform", "wayland", "-style", "Fusion", "-reverse"}},
        {{"-qwindowgeometry", "800x600+0+0", "-qwindowtitle", "x", "-session", "abc"}},
        {{"-stylesheet=a.qss", "-widgetcount", "-display", ":1", "-platformtheme", "gtk3"}},
    };
    // Each line is checked twice. ParseCommandLine must choose the window, and WantsCommandLine
    // must agree that the command line is not wanted. The number of arguments is printed with a
    // failure so the failing case can be found.
    for (const WindowCase& c : cases) {
        const cli::Parsed p = Parse(c.args);
        EXPECT_EQ(p.error, "") << c.args.size();
        EXPECT_EQ(p.options.command, Command::Window) << c.args.size();
        // Parse's copy with the program name is not returned, so the name is put in front again
        // for WantsCommandLine, which takes argc and argv as main does.
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "quorvane");
        EXPECT_FALSE(cli::WantsCommandLine(int(argv.size()), argv.data()));
    }
}

TEST(CommandLine, ParsesCommandsAndMeasureOptions) {
    EXPECT_EQ(Parse({"--help"}).options.command, Command::Help);
    EXPECT_EQ(Parse({"-h"}).options.command, Command::Help);
    // Parsing stops at the first error, so --bogus is reported and the later --help never makes
    // the result Help. The command stays Measure.
    EXPECT_EQ(Parse({"measure", "--bogus", "--help"}).options.command, Command::Measure)
        << "an error before --help is reported";
    EXPECT_EQ(Parse({"--version"}).options.command, Command::Version);
    // A toolkit option in front of a program option does not hide it: the command is Version, not
    // Window.
    EXPECT_EQ(Parse({"-platform", "xcb", "--version"}).options.command, Command::Version);
    const cli::Parsed list = Parse({"--list-sources", "--json"});
    EXPECT_EQ(list.options.command, Command::ListSources);
    EXPECT_TRUE(list.options.json);

    // Both spellings are used, "--seconds=2.5" and "--hscale=-1" beside "--vscale -2". A value
    // that starts with a dash, such as -2 or "-", is read as the value and not as another option.
    const cli::Parsed m =
        Parse({"measure", "--source", "sink.monitor", "--seconds=2.5", "--csv", "-", "--png",
               "t.png", "--vscale", "-2", "--hscale=-1", "--size", "800x300", "--fail-on-clip",
               "--json", "--png-style", "trace", "--timeout", "0.25"});
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.options.command, Command::Measure);
    EXPECT_EQ(m.options.source, "sink.monitor");
    EXPECT_EQ(m.options.seconds, 2.5);
    EXPECT_EQ(m.options.timeout, 0.25);
    // The attached form works for --timeout as well as the separate form used above.
    EXPECT_EQ(Parse({"measure", "--timeout=30"}).options.timeout, 30.0);
    EXPECT_EQ(m.options.csv, "-");
    EXPECT_EQ(m.options.png, "t.png");
    EXPECT_EQ(m.options.vscale, -2);
    EXPECT_TRUE(m.options.vscaleGiven);
    EXPECT_EQ(m.options.pngStyle, cli::PictureStyle::Trace);
    EXPECT_EQ(Parse({"measure", "--png-style=report"}).options.pngStyle, cli::PictureStyle::Report);
    EXPECT_EQ(m.options.hscale, -1);
    EXPECT_EQ(m.options.width, 800);
    EXPECT_EQ(m.options.height, 300);
    EXPECT_TRUE(m.options.failOnClip);
    EXPECT_TRUE(m.options.json);

    // The window's initial scales and its trace panel at the design size.
    const cli::Options defaults = Parse({"measure", "--input", "a.wav"}).options;
    EXPECT_EQ(defaults.inputs, std::vector<std::string>{"a.wav"});
    EXPECT_FALSE(defaults.seconds);
    EXPECT_EQ(defaults.vscale, 2);
    // The window's vscale of 2 is still the stored value, and vscaleGiven is the flag that tells a
    // chosen 2 apart from this default.
    EXPECT_FALSE(defaults.vscaleGiven) << "so that the report picture can take a dB scale";
    EXPECT_EQ(defaults.pngStyle, cli::PictureStyle::Report);
    EXPECT_EQ(defaults.hscale, 1);
    EXPECT_EQ(defaults.width, 688);
    EXPECT_EQ(defaults.height, 391);
    EXPECT_EQ(defaults.jobs, 0u) << "one for each core";
    EXPECT_FALSE(defaults.start);
    EXPECT_FALSE(defaults.timeout);
    EXPECT_EQ(defaults.reference, "");
    EXPECT_FALSE(defaults.maxDeviation);

    // The regression check, on a file and on a live input.
    for (const char* input : {"a.wav", "--source=mic"}) {
        const cli::Parsed check =
            Parse({"measure", input, "--reference", "r.csv", "--max-deviation=0.25"});
        ASSERT_EQ(check.error, "") << input;
        EXPECT_EQ(check.options.reference, "r.csv");
        EXPECT_EQ(check.options.maxDeviation, 0.25);
    }
    // A limit of 0 is accepted, because --max-deviation must be 0 or more. This differs from
    // --seconds and --timeout, which must be more than 0.
    EXPECT_EQ(Parse({"measure", "a.wav", "--reference=r.csv", "--max-deviation", "0"})
                  .options.maxDeviation,
              0.0);
}

// Positional names and --input values end up in one list, in the order they appear on the line.
// Options such as --jobs and --start may stand between them.
TEST(CommandLine, MeasureTakesFilesInTheOrderGiven) {
    // Positional names and --input alike; after "--", a name that starts with a dash too.
    const cli::Parsed p = Parse({"measure", "b.flac", "--input", "a.wav", "--jobs", "3", "c.ogg",
                                 "--start=1.5", "--seconds", "2", "--", "-d.wav", "--json"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::Measure);
    EXPECT_EQ(p.options.inputs,
              (std::vector<std::string>{"b.flac", "a.wav", "c.ogg", "-d.wav", "--json"}));
    // After "--" the word --json is a file name, so the json flag stays off.
    EXPECT_FALSE(p.options.json);
    EXPECT_EQ(p.options.jobs, 3u);
    EXPECT_EQ(p.options.start, 1.5);
    EXPECT_EQ(p.options.seconds, 2.0);
    // A start of 0 is valid, while the usage cases below reject --seconds 0.
    EXPECT_EQ(Parse({"measure", "a.wav", "--start", "0"}).options.start, 0.0);
    // A word after measure names a file, which the measure then looks for.
    EXPECT_EQ(Parse({"measure", "extra"}).options.inputs, std::vector<std::string>{"extra"});
}

// Spectrogram shares the measure's input rules: positional files, --input, and "--" before a name
// with a leading dash. It adds its own folder options and --range.
TEST(CommandLine, ParsesSpectrogramOptions) {
    const cli::Parsed p =
        Parse({"spectrogram", "a.wav",      "--output-dir", "pics",    "--csv-dir=nums", "--range",
               "130",         "--hscale=2", "--size",       "800x400", "--start",        "1",
               "--seconds",   "2",          "--jobs",       "3",       "--json",         "--input",
               "b.flac",      "--",         "-c.ogg"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::Spectrogram);
    EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.wav", "b.flac", "-c.ogg"}));
    EXPECT_EQ(p.options.outputDir, "pics");
    EXPECT_EQ(p.options.csvDir, "nums");
    EXPECT_EQ(p.options.range, 130);
    EXPECT_EQ(p.options.hscale, 2);
    EXPECT_EQ(p.options.width, 800);
    EXPECT_EQ(p.options.height, 400);
    EXPECT_EQ(p.options.start, 1.0);
    EXPECT_EQ(p.options.seconds, 2.0);
    EXPECT_EQ(p.options.jobs, 3u);
    EXPECT_TRUE(p.options.json);

    // A picture of its own size on the logarithmic scale, unless asked otherwise.
    for (const char* o : {"-o", "--output"}) {
        // -o and --output are one option. Without --hscale, --size or --range the spectrogram has
        // its own defaults: hscale -1, a 1200x600 picture and a range of 100. These differ from
        // the measure's hscale 1 and 688x391.
        const cli::Options defaults = Parse({"spectrogram", o, "x.png", "a.wav"}).options;
        EXPECT_EQ(defaults.output, "x.png");
        EXPECT_EQ(defaults.hscale, -1);
        EXPECT_EQ(defaults.width, 1200);
        EXPECT_EQ(defaults.height, 600);
        EXPECT_EQ(defaults.range, 100);
        EXPECT_EQ(defaults.jobs, 0u) << "one for each core";
    }
    // "-" is accepted as the --csv value for spectrogram as it is for measure.
    EXPECT_EQ(Parse({"spectrogram", "--csv", "-", "a.wav"}).options.csv, "-");
    // --help wins even where the line would otherwise fail. Here -o x.png has no input file, which
    // alone gives "spectrogram needs sound files to read".
    EXPECT_EQ(Parse({"spectrogram", "-o", "x.png", "--help"}).options.command, Command::Help);
}

// says is a piece of text that must appear somewhere in the error output; it need not be the whole
// message.
struct UsageCase {
    std::vector<const char*> args;
    const char* says;
};

TEST(CommandLine, UsageErrorsSayWhatIsWrongAndExitTwo) {
    // Numbers must be finite and written plainly: "nan", "inf", "10s", "3dB" and "0,5" are all
    // rejected. Flags reject an attached =value. Options that belong to one command or one kind of
    // input are refused with the other.
    const UsageCase cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"foo"}, "unknown command 'foo'"},
        {{"--json"}, "--json goes with"},
        {{"--version", "--list-sources"}, "cannot be given together"},
        {{"-platform"}, "-platform needs a value"},
        {{"measure", "--seconds"}, "--seconds needs a value"},
        {{"measure", "--seconds", "0"}, "more than 0"},
        {{"measure", "--seconds", "-3"}, "more than 0"},
        {{"measure", "--seconds", "ten"}, "not 'ten'"},
        {{"measure", "--seconds", "nan"}, "not 'nan'"},
        {{"measure", "--seconds", "86400.5"}, "at most 86400"},
        {{"measure", "--vscale", "3"}, "--vscale takes one of"},
        {{"measure", "--hscale", "0"}, "--hscale takes one of"},
        {{"measure", "--png-style", "fancy"}, "--png-style takes report or trace, not 'fancy'"},
        {{"measure", "--png-style"}, "--png-style needs a value"},
        {{"measure", "--size", "100"}, "WIDTHxHEIGHT"},
        {{"measure", "--size", "0x10"}, "1 to 16384"},
        {{"measure", "--source", "a", "--input", "b"}, "not both"},
        {{"measure", "--input", ""}, "needs a file name"},
        {{"measure", "--source", "a", "b.wav"}, "not both"},
        {{"measure", "-platform", "xcb"}, "no option -platform"},
        // A flag is given no value: "--fail-on-clip=no" must not turn the check on.
        {{"measure", "a.wav", "--fail-on-clip=no"}, "--fail-on-clip takes no value"},
        {{"measure", "a.wav", "--json=false"}, "--json takes no value"},
        {{"measure", "--help=1"}, "--help takes no value"},
        {{"--list-sources", "--json=1"}, "--json takes no value"},
        {{"--list-sources=all"}, "--list-sources takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"-h=x"}, "-h takes no value"},
        {{"measure", "a.wav", "--jobs", "0"}, "--jobs takes a number of files from 1 to 256"},
        {{"measure", "a.wav", "--jobs=257"}, "not '257'"},
        {{"measure", "a.wav", "--jobs", "two"}, "not 'two'"},
        {{"measure", "a.wav", "--jobs"}, "--jobs needs a value"},
        {{"measure", "a.wav", "--start", "-0.5"}, "--start must be 0 or more"},
        {{"measure", "a.wav", "--start", "inf"}, "not 'inf'"},
        {{"measure", "--start", "1"}, "--start goes with sound files"},
        {{"measure", "--source", "mic", "--start", "1"}, "--start goes with sound files"},
        {{"measure", "--timeout"}, "--timeout needs a value"},
        {{"measure", "--timeout", "0"}, "--timeout must be more than 0, not 0"},
        {{"measure", "--timeout", "-1"}, "more than 0"},
        {{"measure", "--timeout", "10s"}, "--timeout takes a number of seconds, not '10s'"},
        {{"measure", "--timeout", "90000"}, "--timeout must be at most 86400"},
        {{"measure", "a.wav", "--timeout", "5"}, "--timeout goes with a live input"},
        {{"measure", "a.wav", "b.wav", "--csv", "x.csv"}, "--csv and --png take one input"},
        {{"measure", "a.wav", "--input", "b.wav", "--png", "x.png"}, "not 2 files"},
        {{"spectrogram", "-o", "x.png"}, "spectrogram needs sound files to read"},
        {{"spectrogram", "a.wav"}, "spectrogram needs -o FILE or --output-dir DIR"},
        {{"spectrogram", "-o", "x.png", "a.wav", "b.wav"}, "-o takes one input, not 2 files"},
        {{"spectrogram", "--range", "70", "-o", "x.png", "a.wav"}, "--range takes one of"},
        {{"spectrogram", "--source", "mic", "-o", "x.png"}, "spectrogram has no option --source"},
        {{"spectrogram", "-o", "x.png", "--fail-on-clip", "a.wav"}, "no option --fail-on-clip"},
        {{"spectrogram", "--csv-dir", "", "a.wav"}, "--csv-dir needs a folder"},
        // The regression check: a limit needs the reference it is a limit on.
        {{"measure", "--max-deviation", "3"}, "--max-deviation goes with --reference"},
        {{"measure", "a.wav", "--max-deviation=0"}, "--max-deviation goes with --reference"},
        {{"measure", "--reference"}, "--reference needs a file name"},
        {{"measure", "a.wav", "--reference="}, "--reference needs a file name"},
        {{"measure", "--reference", "r.csv", "--max-deviation"}, "--max-deviation needs a value"},
        {{"measure", "--reference", "r.csv", "--max-deviation", "-1"},
         "--max-deviation must be 0 or more, not -1"},
        {{"measure", "--reference", "r.csv", "--max-deviation", "3dB"},
         "--max-deviation takes a number of decibels, not '3dB'"},
        {{"measure", "--reference", "r.csv", "--max-deviation", "nan"}, "not 'nan'"},
        {{"measure", "--reference", "r.csv", "--max-deviation", "inf"}, "not 'inf'"},
        {{"measure", "--reference", "r.csv", "--max-deviation", "0,5"}, "not '0,5'"},
        {{"spectrogram", "--reference", "r.csv", "-o", "x.png", "a.wav"},
         "spectrogram has no option --reference"},
    };
    // Each bad line, even a toolkit option such as -platform with no value, must be claimed by
    // WantsCommandLine. The error is then reported by the program instead of the window starting.
    for (const UsageCase& c : cases) {
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "quorvane");
        EXPECT_TRUE(cli::WantsCommandLine(int(argv.size()), argv.data())) << c.says;
        std::ostringstream out, err;
        // Every usage error gives ExitUsage and writes nothing to standard output. The error
        // stream must hold both the case's message and the hint pointing to --help.
        EXPECT_EQ(cli::Run(int(argv.size()), argv.data(), out, err), cli::ExitUsage) << c.says;
        EXPECT_EQ(out.str(), "") << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("Try 'quorvane --help'"), std::string::npos) << err.str();
    }
}

TEST(CommandLine, HelpAndVersionPrintToStandardOutput) {
    const char* help[] = {"quorvane", "--help"};
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run(2, help, out, err), cli::ExitOk);
    EXPECT_TRUE(out.str().starts_with("Usage: quorvane")) << out.str();
    // The help text must name every option and the spectrogram command. An option added to the
    // parser without a mention in the help fails here.
    for (const char* option :
         {"--list-sources", "--source",  "--input", "--start",        "--seconds",
          "--timeout",      "--jobs",    "--csv",   "--png",          "--png-style",
          "--vscale",       "--hscale",  "--size",  "--fail-on-clip", "spectrogram",
          "--output-dir",   "--csv-dir", "--range", "--reference",    "--max-deviation"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    // Help writes nothing to the error stream, so an empty err shows it went only to standard
    // output.
    EXPECT_EQ(err.str(), "");

    const char* version[] = {"quorvane", "--version"};
    std::ostringstream vout, verr;
    EXPECT_EQ(cli::Run(2, version, vout, verr), cli::ExitOk);
    // The version line must start the output exactly, newline included.
    EXPECT_TRUE(vout.str().starts_with("Quorvane v2.9beta\n")) << vout.str();
}

TEST(CommandLine, ListsTheSourcesTheWindowLists) {
    namespace sim = mmsystem::simulated;
    // Two simulated inputs: a name with a tab and a monitor with quotes, no channel count and a
    // rate of 0. DefaultInput = 1 makes the second input the default.
    sim::SimulatedDriver::Install({.Inputs = {{.Name = "Built-in\tMicrophone",
                                               .ServerName = "alsa_input.mic",
                                               .Channels = 2,
                                               .Rate = 48000},
                                              {.Name = "Monitor of \"Speakers\"",
                                               .ServerName = "speakers.monitor",
                                               .Rate = 0,
                                               .Monitor = true}},
                                   .DefaultInput = 1});
    const char* text[] = {"quorvane", "--list-sources"};
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run(2, text, out, err), cli::ExitOk) << err.str();
    // The text table is tab-separated, so the tab inside the first name is printed as a space. The
    // monitor has no channels set and is shown as 1 channel. Its rate of 0 is printed as an empty
    // field.
    EXPECT_EQ(out.str(), "position\tdescription\tserver_name\tchannels\trate\tdefault\tmonitor\n"
                         "0\tBuilt-in Microphone\talsa_input.mic\t2\t48000\tno\tno\n"
                         "1\tMonitor of \"Speakers\"\tspeakers.monitor\t1\t\tyes\tyes\n");
    const char* json[] = {"quorvane", "--list-sources", "--json"};
    std::ostringstream jout, jerr;
    EXPECT_EQ(cli::Run(3, json, jout, jerr), cli::ExitOk);
    EXPECT_EQ(jout.str(),
              "[\n {\"position\": 0, \"description\": \"Built-in\\u0009Microphone\", "
              "\"server_name\": \"alsa_input.mic\", \"channels\": 2, \"rate\": 48000, "
              "\"default\": false, \"monitor\": false},\n {\"position\": 1, \"description\": "
              "\"Monitor of \\\"Speakers\\\"\", \"server_name\": \"speakers.monitor\", "
              "\"channels\": 1, \"rate\": null, \"default\": true, \"monitor\": true}\n]\n");

    // Nothing at all to record from: a message, and status 1.
    sim::SimulatedDriver::Install({});
    // With no driver inputs at all, --list-sources writes only to the error stream and returns
    // ExitFailed.
    std::ostringstream none, noneErr;
    EXPECT_EQ(cli::Run(2, text, none, noneErr), cli::ExitFailed);
    EXPECT_EQ(none.str(), "");
    EXPECT_NE(noneErr.str().find("no input sources"), std::string::npos) << noneErr.str();
    // Hands mmsystem a null driver in place of the simulated one before the test ends, so later
    // tests do not start with the sources set up here.
    mmsystem::InstallDriver(nullptr);
}

} // namespace
