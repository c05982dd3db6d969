// SPDX-License-Identifier: GPL-3.0-or-later
// Tone onset to display, measured from outside the program: from a 1 kHz tone burst's first
// sample, timed as the sound server hands it to the clients recording a sink's monitor (the
// analyser among them), to the X server first drawing ink in the tone's column of the
// analyser's trace panel.
//
//   quorvane_display_latency [--tries N] [--sink NAME] [--seed S] WINDOW
//
// WINDOW is the analyser's top-level X window (decimal or 0x hex), recording the sink's monitor.
//
// One file though long: a stand-alone tool whose playing and watching parts are used by nothing
// else and only make sense together (the arithmetic is in OnsetTiming, which tests check).
//
// Method. A playback stream writes silence into the sink without pause and, at sample positions
// chosen at random (so onsets fall anywhere within the analyser's blocks), a 150 ms burst of the
// tone. The tool records the sink's monitor itself, with the analyser's buffer settings, so the
// server hands it the same pieces at the same moments as the analyser. Each delivery (the pieces
// read together) is noted with the number of samples read by its end and the time; from these
// OnsetTiming puts each piece's hand-over on the server's clock, to the sample and free of the
// reader's own delay in waking. A burst's first sample happened at the hand-over of its piece
// less the samples after it in that piece: the onset is placed there, not on the sink's playing
// clock, which a null sink runs a whole latency behind what it hands its monitor.
//
// The display side uses the DAMAGE extension on the real window: every rectangle the server
// draws into the window is reported, and each one that covers the tone's column (bin 93, the
// peak of 1 kHz, is column 93 of the panel under the normal frequency scale) has that column
// read back with XGetImage. The first report after a delivered onset whose column holds a pixel
// that is not white above the bottom of the panel gives the display time; the column must have
// been seen clear after the previous burst (the burst ends, then at least 250 ms of silence
// follow).
//
// The panel is found in the window while silence plays: down two of its columns (its left edge
// is 56 pixels from the window's left, as the form is laid out), the longest runs of white that
// end on the same black row are the panel above the flat trace.
#include "OnsetTiming.h"
#include "XEvents.h"
#include "platform/mmsystem/pulse/Fragment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <pulse/pulseaudio.h>

#include <sys/select.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rate = SampleRate;
constexpr double ToneHz = 1000;
constexpr int ToneAmplitude = 12000;
constexpr int BurstSamples = Rate * 150 / 1000;
// Silence between bursts: enough for the trace to fall flat again, and a random part so that
// onsets fall anywhere within a block.
constexpr int GapMinSamples = Rate * 400 / 1000;
constexpr int GapRandomSamples = Rate * 300 / 1000;
// The panel's left edge in the window, and the tone's column within the panel.
constexpr int PanelLeft = 56;
constexpr int ToneColumn = 93;
// Rows at the bottom of the panel that the flat trace may occupy.
constexpr int FlatRows = 3;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "quorvane_display_latency: %s\n", what.c_str());
    std::exit(1);
}

// ---- The sound side: silence with tone bursts at random positions ----

// A connection to the server on a main loop thread of its own.
class Connection {
public:
    explicit Connection(const char* name) {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name);
        pa_context_set_state_callback(context_, &Signal, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            Fail("cannot connect to the sound server");
        pa_threaded_mainloop_start(loop_);
        Lock lock(*this);
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
               pa_context_get_state(context_) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(loop_);
        if (pa_context_get_state(context_) != PA_CONTEXT_READY)
            Fail("the sound server refused the connection");
    }
    ~Connection() {
        pa_threaded_mainloop_stop(loop_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }

    class Lock {
    public:
        explicit Lock(Connection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }

    private:
        pa_threaded_mainloop* loop_;
    };

    // Under the lock: a new stream of the connection's, ready once Connected is true.
    pa_stream* NewStream(const char* name) {
        const pa_sample_spec format{PA_SAMPLE_S16LE, Rate, 1};
        stream_ = pa_stream_new(context_, name, &format, nullptr);
        pa_stream_set_state_callback(stream_, &Signal, this);
        return stream_;
    }
    bool Connected() {
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) &&
               pa_stream_get_state(stream_) != PA_STREAM_READY)
            pa_threaded_mainloop_wait(loop_);
        return pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    pa_stream* Stream() const { return stream_; }

private:
    static void Signal(pa_context*, void* user) {
        pa_threaded_mainloop_signal(static_cast<Connection*>(user)->loop_, 0);
    }
    static void Signal(pa_stream*, void* user) {
        pa_threaded_mainloop_signal(static_cast<Connection*>(user)->loop_, 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

class BurstPlayer {
public:
    BurstPlayer(const char* sink, unsigned seed) : random_(seed) {
        {
            Connection::Lock lock(player_);
            pa_stream* stream = player_.NewStream("tone bursts");
            pa_stream_set_write_callback(stream, &OnWrite, this);
            // A quarter of a second queued; without PA_STREAM_ADJUST_LATENCY this asks the sink
            // for more latency than the recording does, so the recording's request decides.
            pa_buffer_attr attr;
            attr.maxlength = std::uint32_t(-1);
            attr.tlength = Rate / 4 * 2;
            attr.prebuf = std::uint32_t(-1);
            attr.minreq = std::uint32_t(-1);
            attr.fragsize = std::uint32_t(-1);
            const auto flags = pa_stream_flags_t(
                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
            if (pa_stream_connect_playback(stream, sink, &attr, flags, nullptr, nullptr) < 0)
                Fail("cannot play into the sink");
            if (!player_.Connected())
                Fail("the playback stream failed");
        }
        // A recording of the monitor as the analyser makes it: on a connection of its own, with
        // its buffer settings (its fragment, latency adjusted). It asks the server for nothing
        // the analyser does not, and its data arrives when the analyser's does.
        Connection::Lock lock(recorder_);
        pa_stream* monitor = recorder_.NewStream("tone bursts monitor");
        pa_stream_set_read_callback(monitor, &OnRead, this);
        pa_buffer_attr record;
        record.maxlength = Rate * 2;
        record.tlength = record.prebuf = record.minreq = std::uint32_t(-1);
        record.fragsize = mmsystem::pulse::FragmentFrames * sizeof(std::int16_t);
        const std::string source = std::string(sink) + ".monitor";
        if (pa_stream_connect_record(monitor, source.c_str(), &record,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY)) < 0)
            Fail("cannot record the sink's monitor");
        if (!recorder_.Connected())
            Fail("the monitor recording failed");
    }

    // A burst's first sample as the monitor's reader met it: when it read the piece holding it,
    // and the sample's place in the recording.
    struct Arrival {
        double time;
        std::int64_t sample;
    };
    std::optional<Arrival> TakeArrival() {
        std::lock_guard lock(mutex_);
        if (arrivals_.empty())
            return std::nullopt;
        const Arrival a = arrivals_.front();
        arrivals_.pop_front();
        return a;
    }

    std::vector<onset::Delivery> Deliveries() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

    double SinkLatencyMs() {
        Connection::Lock lock(player_);
        pa_usec_t usec = 0;
        int negative = 0;
        const int r = pa_stream_get_latency(player_.Stream(), &usec, &negative);
        return r < 0 ? -1 : double(usec) / 1000;
    }

private:
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* user) {
        auto* self = static_cast<BurstPlayer*>(user);
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
            return;
        auto* samples = static_cast<std::int16_t*>(data);
        const std::size_t n = bytes / sizeof(std::int16_t);
        for (std::size_t i = 0; i < n; ++i)
            samples[i] = self->Next();
        pa_stream_write(stream, data, n * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE);
    }

    static void OnRead(pa_stream* stream, std::size_t, void* user) {
        auto* self = static_cast<BurstPlayer*>(user);
        const double t = Now();
        const void* data = nullptr;
        std::size_t bytes = 0;
        std::optional<std::int64_t> onset;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const auto* samples = static_cast<const std::int16_t*>(data);
            for (std::size_t i = 0; i < bytes / sizeof(std::int16_t); ++i) {
                // A burst starts with the first sample that is not silence after a long silence.
                const bool silent = !samples || samples[i] == 0;
                if (!silent && self->silentRun_ >= GapMinSamples / 2)
                    onset = self->read_ + std::int64_t(i);
                self->silentRun_ = silent ? self->silentRun_ + 1 : 0;
            }
            self->read_ += std::int64_t(bytes / sizeof(std::int16_t));
            pa_stream_drop(stream);
        }
        std::lock_guard lock(self->mutex_);
        // Pieces read within 2 ms of the first are one delivery.
        if (!self->deliveries_.empty() && t - self->deliveries_.back().time < 0.002)
            self->deliveries_.back().end = self->read_;
        else
            self->deliveries_.push_back({t, self->read_});
        if (onset)
            self->arrivals_.push_back({t, *onset});
    }

    std::int16_t Next() {
        std::int16_t v = 0;
        const std::int64_t into = written_ - nextOnset_;
        if (into >= 0 && into < BurstSamples) {
            v = std::int16_t(std::lround(
                ToneAmplitude * std::sin(2 * std::numbers::pi * ToneHz * double(into) / Rate)));
        } else if (into == BurstSamples) {
            nextOnset_ = written_ + GapMinSamples +
                         std::uniform_int_distribution<int>(0, GapRandomSamples)(random_);
        }
        ++written_;
        return v;
    }

    std::mt19937 random_;
    // Written by the player's loop thread only.
    std::int64_t written_ = 0;
    std::int64_t nextOnset_ = Rate; // a second of silence first
    std::mutex mutex_;
    std::deque<Arrival> arrivals_;
    // Every delivery of the monitor's: when the reader had it, and the samples read by its end.
    std::vector<onset::Delivery> deliveries_;
    // Read by the recorder's loop thread only.
    std::int64_t silentRun_ = 0;
    std::int64_t read_ = 0;
    // Last, so that their loops stop before anything they call back into goes: the recorder's
    // first, then the player's.
    Connection player_{"quorvane_display_latency"};
    Connection recorder_{"quorvane_display_latency monitor"};
};

// ---- The display side ----

class WindowWatch {
public:
    explicit WindowWatch(Window window) : window_(window) {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Fail("cannot open the display");
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            Fail("the X server has no DAMAGE extension");
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a))
            Fail("no such window");
        width_ = a.width;
        height_ = a.height;
        damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
        XFlush(display_);
    }

    ~WindowWatch() {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // The panel's rows: down two columns of the panel, the longest white runs, which must end
    // on the same black row, the flat trace. The columns lie between the frequency scale's
    // ticks and labels, so that before the first block is drawn, when the panel's white runs
    // on into the scale's, nothing is found.
    bool FindPanel() {
        int top[2], rows[2];
        for (int i = 0; i < 2; ++i) {
            if (!WhiteRunAboveBlack(PanelLeft + (i == 0 ? 50 : 140), top[i], rows[i]))
                return false;
        }
        if (top[0] != top[1] || rows[0] != rows[1] || rows[0] < 50)
            return false;
        panelTop_ = top[0];
        // The flat trace lies on the row just below the run.
        panelRows_ = rows[0] + 1;
        return true;
    }
    int PanelTop() const { return panelTop_; }
    int PanelRows() const { return panelRows_; }
    int ToneX() const { return PanelLeft + ToneColumn; }

    // Whether the tone's column holds ink above the flat trace.
    bool ToneShown() {
        std::vector<std::uint32_t> column;
        const int rows = panelRows_ - FlatRows;
        if (!ReadColumn(ToneX(), panelTop_, rows, column))
            return false;
        return std::any_of(column.begin(), column.end(),
                           [](std::uint32_t p) { return !IsWhite(p); });
    }

    // Waits up to the given time for damage reports; returns the CLOCK_MONOTONIC time of the
    // first one that covers the point (any row of column x when y is negative), or nothing.
    std::optional<double> WaitForDamage(int x, int y, double until) {
        for (;;) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != damageEvent_ + XDamageNotify)
                    continue;
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (x >= d.area.x && x < d.area.x + d.area.width &&
                    (y < 0 || (y >= d.area.y && y < d.area.y + d.area.height)))
                    return Now();
            }
            if (!WaitForEvents(display_, until))
                return std::nullopt;
        }
    }

private:
    static bool IsWhite(std::uint32_t p) { return (p & 0xffffff) == 0xffffff; }

    // The longest run of white down column x that ends on a black pixel.
    bool WhiteRunAboveBlack(int x, int& top, int& rows) {
        std::vector<std::uint32_t> column;
        if (!ReadColumn(x, 0, height_, column))
            return false;
        rows = 0;
        for (int y = 0; y < height_;) {
            int end = y;
            while (end < height_ && IsWhite(column[end]))
                ++end;
            if (end < height_ && (column[end] & 0xffffff) == 0 && end - y > rows) {
                rows = end - y;
                top = y;
            }
            y = end + 1;
        }
        return rows > 0;
    }

    bool ReadColumn(int x, int y, int rows, std::vector<std::uint32_t>& out) {
        if (rows <= 0 || x >= width_)
            return false;
        XImage* image = XGetImage(display_, window_, x, y, 1, unsigned(rows), AllPlanes, ZPixmap);
        if (!image)
            return false;
        out.resize(std::size_t(rows));
        for (int i = 0; i < rows; ++i)
            out[std::size_t(i)] = std::uint32_t(XGetPixel(image, 0, i));
        XDestroyImage(image);
        return true;
    }

    Display* display_ = nullptr;
    Window window_;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    int width_ = 0, height_ = 0;
    int panelTop_ = 0, panelRows_ = 0;
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const auto rank = std::size_t(std::ceil(p / 100 * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

struct Figures {
    std::vector<double> v; // ms
    void Print(const char* what) const {
        std::printf("%s\n  median %.1f ms, p75 %.1f ms, p95 %.1f ms, max %.1f ms, min %.1f ms\n",
                    what, Percentile(v, 50), Percentile(v, 75), Percentile(v, 95),
                    Percentile(v, 100), Percentile(v, 0));
    }
    double Mean() const {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    }
    // Mean first, as the means add up.
    void Row(const char* what) const {
        std::printf("  %6.1f %6.1f %6.1f  %s\n", Mean(), Percentile(v, 50), Percentile(v, 95),
                    what);
    }
};

// Where the time went, by the parts that add up to the whole: the wait for the block to end
// (and a block more where the window left the onset out of the frame of its own block), the
// server's delivery of the block's last sample, and the rest up to the frame on screen.
void PrintParts(const onset::Timeline& timeline, const std::vector<onset::Parts>& parts,
                const std::optional<onset::BlockPlace>& place) {
    std::printf("deliveries to the monitor's clients: every %.1f ms, %.0f samples (medians)\n",
                timeline.MedianSpacing() * 1000, timeline.MedianSize());
    if (!place) {
        std::printf("blocks not placed: no place for the end of the analyser's blocks that more "
                    "than half the tries agree on (deliveries as long as a block say little of "
                    "it)\n");
        return;
    }
    Figures rest, window, delivery, toScreen, total;
    int late = 0, placed = 0;
    for (const onset::Parts& p : parts) {
        if (!p.placed)
            continue;
        ++placed;
        rest.v.push_back(p.rest * 1000);
        window.v.push_back(p.window * 1000);
        delivery.v.push_back(p.delivery * 1000);
        toScreen.v.push_back(p.toScreen * 1000);
        total.v.push_back(p.total * 1000);
        late += p.window > 0 ? 1 : 0;
    }
    char fits[80] = "";
    if (place->earliest != place->phase)
        std::snprintf(fits, sizeof fits, " (or anywhere from %d: the tries fit alike)",
                      place->earliest);
    std::printf("where the time goes: the analyser's blocks end at sample %d%s of each block of "
                "this recording, by %d of %zu tries; %d tries placed\n",
                place->phase, fits, place->agreeing, parts.size(), placed);
    if (placed == 0)
        return;
    std::printf("    mean median    p95  (ms)\n");
    rest.Row("the onset to the end of its block");
    char what[200];
    const auto threshold = onset::WindowThreshold(parts);
    std::snprintf(what, sizeof what,
                  "a block more, as the frame of its own block did not show it: %d tries, onsets "
                  "past %.0f%% of their block (on the wrong side of it: %d)",
                  late, threshold ? threshold->position * 100 : 100.0,
                  threshold ? threshold->misplaced : 0);
    window.Row(what);
    delivery.Row("the block's last sample to the server's hand-over of the piece that completes "
                 "it");
    toScreen.Row("that hand-over to the frame on screen: the analyser's wake-ups, analysis, "
                 "drawing, X server");
    total.Row("together");
}

void Report(BurstPlayer& player, const std::vector<onset::Try>& tries, int skipped) {
    const onset::Timeline timeline(player.Deliveries());
    const auto place = onset::PlaceBlocks(timeline, tries);
    const auto parts = onset::Analyse(timeline, tries, place);
    Figures total, fromPiece, reader;
    for (const onset::Parts& p : parts) {
        total.v.push_back(p.total * 1000);
        fromPiece.v.push_back(p.fromPiece * 1000);
        reader.v.push_back(p.reader * 1000);
    }
    if (parts.empty())
        Fail("no burst's first sample was found in the recording");
    std::printf("tries %zu (skipped %d: shown with no burst seen arriving); block %.1f ms; "
                "sink latency %.1f ms\n",
                parts.size(), skipped, BlockSamples * 1000.0 / Rate, player.SinkLatencyMs());
    total.Print("onset to display: from a burst's first sample (the server's hand-over of the "
                "piece that holds it to the monitor's clients, the analyser among them, less the "
                "samples after it in that piece) to the first frame that shows the burst");
    fromPiece.Print("from the hand-over of the piece that holds the burst's first sample to that "
                    "frame");
    reader.Print("the tool's own reader of the monitor: from that hand-over to its reading the "
                 "piece (its wake-up; the analyser's is alike)");
    PrintParts(timeline, parts, place);
}

int Measure(WindowWatch& watch, const char* sink, int tries, unsigned seed) {
    BurstPlayer player(sink, seed);
    // The panel is found while the first second of silence plays.
    const double deadline = Now() + 5;
    while (!watch.FindPanel()) {
        if (Now() > deadline)
            Fail("no trace panel found in the window");
        watch.WaitForDamage(0, 0, Now() + 0.1);
    }
    const int x = watch.ToneX();
    std::fprintf(stderr, "panel from row %d, %d rows; tone column at x = %d\n", watch.PanelTop(),
                 watch.PanelRows(), x);

    // Each try: a burst's first sample, when the display first showed it, and when the
    // monitor's reader had the piece holding it.
    std::vector<onset::Try> done;
    std::deque<BurstPlayer::Arrival> arrivals;
    // The column is watched at every report that covers it (any row: the analyser repaints only
    // what a block changed, which for a burst need not reach the panel's top).
    bool shown = watch.ToneShown();
    double clearSince = shown ? HUGE_VAL : Now();
    double lastProgress = Now();
    int skipped = 0;
    while (int(done.size()) < tries) {
        const auto t = watch.WaitForDamage(x, -1, Now() + 0.01);
        while (const auto a = player.TakeArrival())
            arrivals.push_back(*a);
        if (Now() - lastProgress > 5)
            Fail("no burst reached the display for 5 s");
        if (!t)
            continue;
        const bool now = watch.ToneShown();
        if (now && !shown) {
            // The burst that shows: the last one to arrive since the column was seen clear. If
            // the display came first, the reader's arrival is on its way.
            const double until = *t + 0.2;
            while (arrivals.empty() || arrivals.back().time < clearSince) {
                if (Now() > until)
                    break;
                watch.WaitForDamage(x, -1, Now() + 0.005);
                while (const auto a = player.TakeArrival())
                    arrivals.push_back(*a);
            }
            if (!arrivals.empty() && arrivals.back().time >= clearSince) {
                done.push_back({arrivals.back().sample, *t, arrivals.back().time});
                lastProgress = Now();
            } else {
                ++skipped;
            }
            arrivals.clear();
        }
        if (!now)
            clearSince = std::min(clearSince, *t);
        else
            clearSince = HUGE_VAL;
        shown = now;
    }
    Report(player, done, skipped);
    return 0;
}

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: quorvane_display_latency [--tries N] [--sink NAME] [--seed S] WINDOW\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    int tries = 100;
    const char* sink = "quorvane_test_sink";
    unsigned seed = std::random_device{}();
    const char* window = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--tries" && more)
            tries = std::atoi(argv[++i]);
        else if (a == "--sink" && more)
            sink = argv[++i];
        else if (a == "--seed" && more)
            seed = unsigned(std::strtoul(argv[++i], nullptr, 0));
        else if (!window && a[0] != '-')
            window = argv[i];
        else
            Usage();
    }
    if (!window || tries < 1)
        Usage();
    WindowWatch watch(Window(std::strtoul(window, nullptr, 0)));
    return Measure(watch, sink, tries, seed);
}
