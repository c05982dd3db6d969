// SPDX-License-Identifier: GPL-3.0-or-later
// The PulseAudio driver against a real server: the private PulseAudio daemon or PipeWire that
// the test run starts, with its null sink "Quorvane Test Output". One file though long: its tests
// share the server helpers and each runs against PulseAudio and PipeWire alike.
#include "platform/mmsystem/pulse/PulseDriver.h"
#include "platform/pulse/RecordingSink.h"
#include "platform/pulse/Spectrum.h"
#include "platform/pulse/TestServer.h"
#include "platform/pulse/TonePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using mmsystem::CaptureStream;
using mmsystem::pulse::PulseDriver;

namespace {

constexpr const char* TestSink = "quorvane_test_sink";
constexpr const char* MonitorName = "Monitor of Quorvane Test Output";

int IndexOf(const std::vector<mmsystem::InputDevice>& inputs, const std::string& name) {
    const auto it = std::find_if(inputs.begin(), inputs.end(),
                                 [&](const mmsystem::InputDevice& d) { return d.Name == name; });
    return it == inputs.end() ? -1 : int(it - inputs.begin());
}

// Whether the process is in the stopped state (T) within the timeout: kill() only queues it.
bool ProcessStopped(pid_t pid, std::chrono::milliseconds timeout) {
    for (const auto until = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        const auto paren = stat.rfind(')');
        if (paren != std::string::npos && stat.compare(paren, 3, ") T") == 0)
            return true;
    }
    return false;
}

// The input's index once the driver lists it: PipeWire shows a sink that a module has just
// made a moment after the module has loaded, PulseAudio at once.
int WaitForInput(PulseDriver& driver, const std::string& name) {
    int index = -1;
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         (index = IndexOf(driver.InputDevices(), name)) < 0 &&
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
    }
    return index;
}

class PulseE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through ctest (server fixture)";
        driver = PulseDriver::Create();
        ASSERT_NE(driver, nullptr) << "no server at " << std::getenv("PULSE_SERVER");
    }
    // Opens and starts the monitor of the test sink.
    void Record() {
        const int monitor = IndexOf(driver->InputDevices(), MonitorName);
        ASSERT_GE(monitor, 0);
        ASSERT_EQ(driver->OpenInput(monitor, sink, stream), MMSYSERR_NOERROR);
        ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
        ASSERT_TRUE(sink.WaitForSamples(1, 5s));
    }
    void TearDown() override {
        if (stream)
            stream->Close();
    }

    std::unique_ptr<PulseDriver> driver;
    // Declared before the stream: the stream is closed before the sink goes.
    RecordingSink sink{1 << 18};
    std::unique_ptr<CaptureStream> stream;
};

TEST_F(PulseE2E, NullSinkShowsAsOutputAndItsMonitorAsInput) {
    const auto inputs = driver->InputDevices();
    const int monitor = IndexOf(inputs, MonitorName);
    ASSERT_GE(monitor, 0);
    // The monitor as the server has it: its own name, mono at the sink's rate, a monitor.
    const mmsystem::InputDevice& m = inputs[std::size_t(monitor)];
    EXPECT_EQ(m.ServerName, std::string(TestSink) + ".monitor");
    EXPECT_EQ(m.Channels, 1u);
    EXPECT_EQ(m.Rate, 44100u);
    EXPECT_TRUE(m.Monitor);
    // Exactly the server's default source is marked as the default.
    std::string defaultSource = Shell("pactl get-default-source");
    defaultSource.erase(defaultSource.find_last_not_of('\n') + 1);
    for (const auto& d : inputs)
        EXPECT_EQ(d.Default, d.ServerName == defaultSource) << d.ServerName;

    const auto outputs = driver->OutputDevices();
    const auto out = std::find_if(outputs.begin(), outputs.end(),
                                  [](const auto& d) { return d.Name == "Quorvane Test Output"; });
    ASSERT_NE(out, outputs.end());
    // Mono at full volume; the null sink reports its latency, so its position is exact.
    EXPECT_EQ(out->Support, WAVECAPS_VOLUME | WAVECAPS_SAMPLEACCURATE);
    EXPECT_EQ(out->Volume, 0xFFFFu);

    // A null sink belongs to no card: the one mixer is the server's, with the monitor as a line,
    // and it is the monitor's mixer, as it is the default source's.
    const auto mixers = driver->Mixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(mixers[0].Name, mmsystem::pulse::ServerMixerName);
    ASSERT_EQ(mixers[0].Destinations.size(), 1u);
    const auto& lines = mixers[0].Destinations[0].Sources;
    ASSERT_EQ(lines.size(), inputs.size());
    EXPECT_EQ(lines[std::size_t(IndexOf(inputs, MonitorName))].Name, MonitorName);
    for (const int input : {IndexOf(inputs, MonitorName), -1}) {
        UINT mixer = 77;
        EXPECT_EQ(driver->MixerOfInput(input, mixer), MMSYSERR_NOERROR) << input;
        EXPECT_EQ(mixer, 0u) << input;
    }
    UINT mixer = 77;
    EXPECT_EQ(driver->MixerOfInput(int(inputs.size()), mixer), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixer, 77u);

    EXPECT_EQ(driver->OpenInput(int(inputs.size()), sink, stream), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(PulseE2E, RecordsTheToneBeingPlayed) {
    TonePlayer player;
    ASSERT_TRUE(player.Start(TestSink, TonePlayer::Signal::Tone, 8192));
    Record();
    // Half a second of tone after the first recorded samples; analyse the last frame.
    ASSERT_TRUE(sink.WaitForSamples(sink.Total() + 22050, 5s));
    const auto samples = sink.Samples();
    ASSERT_GE(samples.size(), 4096u);
    EXPECT_EQ(PeakBin(samples.data() + samples.size() - 4096), 93);
}

// A module of a test's own, unloaded however the test ends.
struct LoadedModule {
    explicit LoadedModule(const std::string& arguments)
        : index(Shell("pactl load-module " + arguments)) {
        index = index.substr(0, index.find('\n'));
    }
    ~LoadedModule() {
        if (!index.empty())
            Shell("pactl unload-module " + index);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    std::string index;
};

double Decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// The same tone reads the same level from a mono and a stereo source, on either server: the
// stream averages a stereo source's channels itself. Left to the server, two equal channels
// mixed to mono read the same on PulseAudio but 3 dB higher on PipeWire.
TEST_F(PulseE2E, AToneReadsTheSameLevelFromMonoAndStereoSources) {
    LoadedModule stereo("module-null-sink sink_name=quorvane_stereo format=s16le rate=44100 "
                        "channels=2 sink_properties=device.description=Stereo");
    ASSERT_FALSE(stereo.index.empty());
    const struct {
        const char* sink;
        const char* monitor;
        std::uint8_t channels;
    } cases[] = {{TestSink, MonitorName, 1}, {"quorvane_stereo", "Monitor of Stereo", 2}};
    FrameLevel levels[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        TonePlayer player;
        // The same time queued whatever the channels.
        ASSERT_TRUE(player.Start(c.sink, TonePlayer::Signal::Tone, 8192 * c.channels, c.channels))
            << c.sink;
        const int monitor = WaitForInput(*driver, c.monitor);
        ASSERT_GE(monitor, 0) << c.monitor;
        EXPECT_EQ(driver->InputDevices()[std::size_t(monitor)].Channels, c.channels) << c.monitor;
        RecordingSink recorded{1 << 18};
        std::unique_ptr<CaptureStream> s;
        ASSERT_EQ(driver->OpenInput(monitor, recorded, s), MMSYSERR_NOERROR);
        ASSERT_EQ(s->Start(), MMSYSERR_NOERROR);
        ASSERT_TRUE(recorded.WaitForSamples(1, 5s));
        const bool enough = recorded.WaitForSamples(recorded.Total() + 22050, 5s);
        s->Close();
        ASSERT_TRUE(enough);
        const auto samples = recorded.Samples();
        ASSERT_GE(samples.size(), 4u * 4096);
        // The loudest of the last four frames: a machine too busy to feed the player in time
        // makes a gap of silence, which only lowers a frame.
        for (int f = 1; f <= 4; ++f) {
            const FrameLevel l = LevelOf(samples.data() + samples.size() - f * 4096);
            if (l.Value > levels[i].Value)
                levels[i] = l;
        }
        EXPECT_EQ(levels[i].Bin, 93) << c.monitor;
    }
    // The tone's amplitude is 16384: a swing of about 32768, -6.02 dB on the level bar.
    EXPECT_NEAR(Decibels(levels[0].Swing / 65536.0), -6.02, 0.1);
    EXPECT_NEAR(Decibels(double(levels[1].Swing) / levels[0].Swing), 0, 0.1);
    EXPECT_NEAR(Decibels(double(levels[1].Value) / levels[0].Value), 0, 0.1);
    RecordProperty("stereo_minus_mono_db",
                   std::to_string(Decibels(double(levels[1].Value) / levels[0].Value)));
}

// Mixers (pavucontrol) and graph tools (pw-dump, Helvum) show the stream by these properties;
// and the stream shares its source with other recording clients.
TEST_F(PulseE2E, StreamShowsAsQuorvaneInTheServerAndSharesTheSource) {
    Record();
    RecordingSink other;
    std::unique_ptr<CaptureStream> second;
    ASSERT_EQ(driver->OpenInput(IndexOf(driver->InputDevices(), MonitorName), other, second),
              MMSYSERR_NOERROR);
    ASSERT_EQ(second->Start(), MMSYSERR_NOERROR);
    EXPECT_TRUE(other.WaitForSamples(4096, 5s));
    EXPECT_TRUE(sink.WaitForSamples(sink.Total() + 4096, 5s)) << "the first stream stopped";

    const std::string outputs = Shell("pactl list source-outputs");
    for (const char* property :
         {"application.name = \"Quorvane\"", "media.name = \"Spectrum analysis\"",
          "application.icon_name = \"quorvane\"", "media.role = \"production\"",
          "Sample Specification: s16le 1ch 44100Hz"})
        EXPECT_NE(outputs.find(property), std::string::npos) << property << "\n" << outputs;
    second->Close();

    // PipeWire's own view, which its graph tools read: the stream is a node of the graph.
    if (OnPipeWire()) {
        const std::string server = std::getenv("PULSE_SERVER");
        const std::string runtime = server.substr(5, server.rfind("/pulse/native") - 5);
        const std::string dump = Shell("PIPEWIRE_RUNTIME_DIR=" + runtime + " pw-dump 2>&1");
        const auto node = dump.find("\"media.name\": \"Spectrum analysis\"");
        ASSERT_NE(node, std::string::npos) << dump.substr(0, 2000);
        // The properties of that node: from its "props" opening to the next object.
        const auto from = dump.rfind("\"props\"", node);
        const std::string props = dump.substr(from, dump.find('}', node) - from);
        for (const char* property :
             {"\"application.name\": \"Quorvane\"", "\"media.class\": \"Stream/Input/Audio\"",
              "\"application.icon-name\": \"quorvane\"",
              // PipeWire spells the roles its own way; pipewire-pulse maps them back for pactl.
              "\"media.role\": \"Production\""})
            EXPECT_NE(props.find(property), std::string::npos) << property << "\n" << props;
    }
}

// A quarter block at a time at most: the server hands the stream what it has every 11.6 ms, so
// a block is on its way soon after its last sample, wherever the server's pieces fall against
// the blocks. PulseAudio runs the source at the latency the stream asks for; PipeWire runs the
// stream's node at it. Each tells the number it runs with.
TEST_F(PulseE2E, TheServerHandsTheStreamAQuarterBlockAtATime) {
    Record();
    if (OnPipeWire()) {
        const std::string outputs = Shell("LC_ALL=C pactl list source-outputs");
        const std::string key = "node.latency = \"";
        const auto at = outputs.find(key);
        ASSERT_NE(at, std::string::npos) << outputs;
        // Frames over the graph's rate.
        const std::string latency = outputs.substr(at + key.size(), 16);
        EXPECT_LE(std::atoi(latency.c_str()), 512) << latency;
        EXPECT_EQ(latency.substr(latency.find('/'), 7), "/44100\"") << latency;
    } else {
        const std::string sources = Shell("LC_ALL=C pactl list sources");
        const auto monitor = sources.find(std::string("Name: ") + TestSink + ".monitor");
        ASSERT_NE(monitor, std::string::npos) << sources;
        const std::string key = "configured ";
        const auto at = sources.find(key, monitor);
        ASSERT_NE(at, std::string::npos) << sources;
        const long usec = std::atol(sources.c_str() + at + key.size());
        EXPECT_GT(usec, 0) << sources.substr(at, 40);
        EXPECT_LE(usec, 2048 * 1000000L / 4 / 44100 + 1) << sources.substr(at, 40);
    }
}

TEST_F(PulseE2E, RemovedSourceFailsTheStreamOnce) {
    const std::string module = Shell("pactl load-module module-null-sink sink_name=quorvane_gone "
                                     "sink_properties=device.description=Gone");
    ASSERT_FALSE(module.empty());
    const int index = WaitForInput(*driver, "Monitor of Gone");
    ASSERT_GE(index, 0);
    ASSERT_EQ(driver->OpenInput(index, sink, stream), MMSYSERR_NOERROR);
    ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(sink.WaitForSamples(1, 5s));
    Shell("pactl unload-module " + module);
    EXPECT_TRUE(sink.WaitForFail(5s));
    stream->Close();
    stream.reset();
    EXPECT_EQ(sink.Fails(), 1);
}

// A server of a test's own, of the fixture's kind, for tests that kill or stop it. It goes
// away by itself after a while, so one left behind by a crashed run does not linger; a stopped
// one is continued first, as it would ignore the stop script's TERM.
struct PrivateServer {
    explicit PrivateServer(std::string pattern) : dir(std::move(pattern)), script(ServerScript()) {
        if (!mkdtemp(dir.data())) {
            dir.clear();
            return;
        }
        Start();
    }
    ~PrivateServer() {
        if (pid > 0)
            kill(pid, SIGCONT);
        if (!dir.empty())
            Shell(script + " stop " + dir);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    // Starts it, or again after it was killed: same folder, same address.
    void Start() {
        pid = 0;
        const std::string out =
            Shell("QUORVANE_PULSE_EXIT_IDLE=30 " + script + " start " + dir + " 2>&1");
        address = out.substr(0, out.find('\n'));
        if (address.rfind("unix:", 0) != 0)
            return;
        setenv("PULSE_SERVER", address.c_str(), 1);
        std::ifstream(dir + "/runtime/pid") >> pid;
    }

    std::string dir;
    std::string script;
    std::string address; // or what the start script said instead
    pid_t pid = 0;
};

// A server of its own, since this one is killed.
TEST(PulseServerGone, FailsTheStreamOnceAndCloses) {
    PrivateServer server("/tmp/quorvane-pulse-kill-XXXXXX");
    ASSERT_GT(server.pid, 0) << server.address;

    auto driver = PulseDriver::Create();
    ASSERT_NE(driver, nullptr);
    RecordingSink sink;
    std::unique_ptr<CaptureStream> stream;
    ASSERT_EQ(driver->OpenInput(-1, sink, stream), MMSYSERR_NOERROR);
    ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(sink.WaitForSamples(4096, 5s));

    const auto killed = RecordingSink::Clock::now();
    ASSERT_EQ(kill(server.pid, SIGKILL), 0);
    ASSERT_TRUE(sink.WaitForFail(5s));
    RecordProperty("fail_after_us",
                   std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                      sink.FailedAt() - killed)
                                      .count()));
    stream->Close();
    EXPECT_EQ(sink.Fails(), 1);

    // With the server gone, queries come back empty and opening fails rather than hangs; a
    // failed reconnect must leave the next query able to try again.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(driver->InputDevices().empty()) << "round " << round;
        EXPECT_TRUE(driver->OutputDevices().empty()) << "round " << round;
        EXPECT_TRUE(driver->Mixers().empty()) << "round " << round;
    }
    RecordingSink other;
    std::unique_ptr<CaptureStream> none;
    EXPECT_NE(driver->OpenInput(-1, other, none), MMSYSERR_NOERROR);
    EXPECT_EQ(none, nullptr);

    // Back at the same address: the same driver lists the monitor and records again.
    server.Start();
    ASSERT_GT(server.pid, 0) << server.address;
    std::vector<mmsystem::InputDevice> again;
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         IndexOf(again, MonitorName) < 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
        again = driver->InputDevices();
    const int monitor = IndexOf(again, MonitorName);
    ASSERT_GE(monitor, 0);
    RecordingSink back;
    ASSERT_EQ(driver->OpenInput(monitor, back, stream), MMSYSERR_NOERROR);
    ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
    EXPECT_TRUE(back.WaitForSamples(4096, 5s));
    stream->Close();
    EXPECT_EQ(back.Fails(), 0);
}

// A server that takes connections but answers nothing (stopped, not gone): one Start-like
// sequence must come back with the server-gone answers without waiting out one timeout per call,
// and the driver must list and record again once the server runs.
TEST(PulseServerStalled, StartAnswersLikeServerGoneAndRecovers) {
    PrivateServer server("/tmp/quorvane-pulse-stop-XXXXXX");
    ASSERT_GT(server.pid, 0) << server.address;
    const pid_t pid = server.pid;
    // Should this process die before its cleanup, a guard still continues the daemon, which
    // then exits when idle.
    const pid_t guard = fork();
    if (guard == 0) {
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        sleep(60);
        kill(pid, SIGCONT);
        _exit(0);
    }
    struct Guard {
        pid_t pid;
        ~Guard() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } stopGuard{guard};

    auto driver = PulseDriver::Create();
    ASSERT_NE(driver, nullptr);
    ASSERT_GE(IndexOf(driver->InputDevices(), MonitorName), 0);

    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(ProcessStopped(pid, 5s));
    const auto begin = std::chrono::steady_clock::now();
    const auto inputs = driver->InputDevices();
    const auto outputs = driver->OutputDevices();
    const auto mixers = driver->Mixers();
    RecordingSink sink;
    std::unique_ptr<CaptureStream> stream;
    const MMRESULT opened = driver->OpenInput(-1, sink, stream);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    RecordProperty(
        "sequence_ms",
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    // No speed goal: a bound well above one server timeout, well below one per call.
    EXPECT_LT(elapsed, 3s);
    EXPECT_TRUE(inputs.empty());
    EXPECT_TRUE(outputs.empty());
    EXPECT_TRUE(mixers.empty());
    EXPECT_EQ(opened, MMSYSERR_NODRIVER);
    EXPECT_EQ(stream, nullptr);

    ASSERT_EQ(kill(pid, SIGCONT), 0);
    std::vector<mmsystem::InputDevice> again;
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         again.empty() && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
        again = driver->InputDevices();
    EXPECT_GE(IndexOf(again, MonitorName), 0);
    EXPECT_FALSE(driver->OutputDevices().empty());
    ASSERT_EQ(driver->OpenInput(-1, sink, stream), MMSYSERR_NOERROR);
    ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
    EXPECT_TRUE(sink.WaitForSamples(4096, 5s));
    stream->Close();
}

TEST(PulseDefaultDriver, PulseWhenAServerAnswersElseAlsa) {
    const std::string fixture = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    ASSERT_FALSE(fixture.empty());
    // A socket that takes connections and never says a word: the connect must give up.
    char dir[] = "/tmp/quorvane-mute-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string mute = std::string(dir) + "/native";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    mute.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 4), 0);

    const struct {
        std::string server;
        const char* driver;
    } cases[] = {
        {fixture, "PulseAudio"},
        {"unix:/nonexistent/quorvane/native", "ALSA"},
        {"unix:" + mute, "ALSA"},
    };
    for (const auto& c : cases) {
        setenv("PULSE_SERVER", c.server.c_str(), 1);
        const auto driver = mmsystem::CreateDefaultDriver();
        ASSERT_NE(driver, nullptr);
        EXPECT_STREQ(driver->Name(), c.driver) << c.server;
    }
    close(fd);
    unlink(mute.c_str());
    rmdir(dir);
}

} // namespace
