#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What recording costs: the measuring and the arithmetic behind scripts/bench-cpu.

The script starts the sound server and the X server, then runs this program with the X
server's process id. It plays the signal, starts the analyser itself, finds its window by its
process, presses Start and picks the vertical scale by keyboard, and waits on the blocks the
analyser draws (its own count, QUORVANE_BLOCK_COUNTER) rather than for fixed times.

Figures: CPU of a process as a share of one core, from its threads' schedstat; each thread's
share and its wake-ups (voluntary context switches) per second; the blocks the analyser draws
per second (its count) and the frames the window shows per second (the DAMAGE extension: a
steady signal shows none, since nothing on screen changes); and per block and per frame, the
milliseconds of CPU that the analyser and the X server spend together.

With --memory the trace's memory is switched on by its keys once the scale is set: peak hold
(Ctrl+H), the 16-block average (Ctrl+M twice) and, once the average has filled, a reference of
it (Ctrl+R), as a user would take one.

Options are parsed here alone (the script passes them on), so a new one is one add_argument and
its use. With QUORVANE_BENCH_QUICK=1 the defaults are one short run, for the tests.
"""

import argparse
import itertools
import os
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

# The vertical scale menu in its order: code, caption.
VSCALES = [(1, "x1 linear"), (2, "x2 linear"), (4, "x4 linear"), (8, "x8 linear"),
           (16, "x16 linear"), (32, "x32 linear"), (-2, "square-root compressed"),
           (100, "100dB logarithmic"), (130, "130dB logarithmic"),
           (70, "A-weighted 70dB (dB HL)"), (120, "A-weighted 120dB (dB HL)")]
INITIAL_VSCALE = 2  # checked at start

# What the signal is, as sox makes it: 16-bit mono at 44.1 kHz, played without end. The channels
# sox makes for synth are mixed into one by remix where there are two.
SIGNALS = {
    "tone": ["synth", "10", "sine", "1000", "vol", "0.366"],
    "noisy": ["synth", "10", "sine", "1000", "whitenoise", "remix", "1v0.366,2v0.122"],
    "music": ["synth", "4", "pinknoise", "sine", "100:8000", "remix", "1v0.30,2v0.25",
              "tremolo", "0.5", "60", "tremolo", "6", "40"],
}
SINK = "quorvane_test_sink"

QUICK = os.environ.get("QUORVANE_BENCH_QUICK") == "1"
# Blocks drawn before measuring: two seconds, or half of one for a quick run.
WARM_UP_BLOCKS = 10 if QUICK else 44
# The trace's memory: peak hold and the average stepped from off through 4 to 16 blocks; once
# those have come (and two more), the reference stored from the average.
MEMORY_KEYS = ["ctrl+h", "ctrl+m", "ctrl+m"]
MEMORY_REFERENCE_KEY = "ctrl+r"
AVERAGE_BLOCKS = 16


def caption(code):
    return dict(VSCALES)[code]


def cpu_ns(pid):
    """CPU time of a process so far, in ns: the run times of its threads (schedstat), finer than
    the clock ticks of /proc/PID/stat."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError):
            pass
    return total


def share(ns, seconds):
    """CPU time over wall time, as a percentage of one core."""
    return 100 * ns / 1e9 / seconds


def threads(pid):
    """Per thread id: name, run time in ns, voluntary context switches."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip().replace(" ", "_")
            run_ns = int((task / "schedstat").read_text().split()[0])
            status = (task / "status").read_text().splitlines()
            switches = next(int(line.split()[1]) for line in status
                            if line.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration, ValueError):
            continue
        out[int(task.name)] = (name, run_ns, switches)
    return out


def thread_figures(before, after, seconds):
    """Per thread, named in order of id where names repeat: % of one core, wake-ups/s."""
    seen = {}
    figures = {}
    for tid in sorted(set(before) & set(after)):
        name = before[tid][0]
        seen[name] = seen.get(name, 0) + 1
        figures[f"{name}#{seen[name]}"] = (
            100 * (after[tid][1] - before[tid][1]) / 1e9 / seconds,
            (after[tid][2] - before[tid][2]) / seconds)
    return figures


def per(cpu_percent, rate):
    """ms of CPU per event, from % of one core and events per second; None without events."""
    return 10 * cpu_percent / rate if rate else None


class Analyser:
    """A build of the analyser, started fresh for each measurement."""

    scales = True  # takes a vertical scale

    def __init__(self, bench, binary, label, spectrogram=False, memory=False):
        self.bench = bench
        self.binary = binary
        self.label = label
        self.spectrogram = spectrogram  # the live spectrogram open beside the window
        self.memory = memory  # the trace's memory on: hold, the 16-block average, a reference
        self.process = None
        self.counter = None

    @property
    def pid(self):
        return self.process.pid

    def blocks(self):
        """Blocks drawn so far by the analyser's own count; None where it keeps none (a build
        from before the count)."""
        try:
            data = self.counter.read_bytes()[:8]
        except OSError:
            return None
        return struct.unpack("<Q", data)[0] if len(data) == 8 else None

    def wait_blocks(self, window, n, timeout):
        """Whether n more blocks are drawn within the timeout; by frames shown where the build
        keeps no count."""
        first = self.blocks()
        if first is None:
            return self.bench.watch("wait-frames", window, n, timeout, check=False).returncode == 0
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            if (self.blocks() or 0) >= first + n:
                return True
            time.sleep(0.02)
        return False

    def start(self, size, vscale, wrapper=(), patience=1):
        """Starts the analyser, records with it and sets the scale; answers its window."""
        b = self.bench
        self.counter = b.work / f"blocks-{next(b.serial)}"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(b.work), QT_QPA_PLATFORM="xcb",
                   QUORVANE_BLOCK_COUNTER=str(self.counter))
        self.process = subprocess.Popen([*wrapper, self.binary], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = b.watch("window-of", self.pid, 120 * patience).stdout.strip()
        if not window:
            sys.exit(f"bench_cpu: {self.binary} showed no window")
        if size == "full":
            subprocess.run(["xdotool", "windowsize", "--sync", window, "1920", "1080"], check=True)
        # Start, until blocks come: a key sent before the window takes the focus is lost, and
        # Start while recording does nothing.
        for _ in range(10):
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "alt+s"],
                           check=True)
            if self.wait_blocks(window, 2, 2 * patience):
                break
        else:
            sys.exit("bench_cpu: the analyser draws no blocks after Start")
        if vscale != INITIAL_VSCALE:
            # Opened by its key, the menu highlights its first item.
            steps = [c for c, _ in VSCALES].index(vscale)
            subprocess.run(["xdotool", "key", "--delay", "50", "alt+v", *["Down"] * steps,
                            "Return"], check=True)
        if self.spectrogram:
            self.open_spectrogram(window, patience)
        if self.memory:
            self.switch_memory_on(window, patience)
        if not self.wait_blocks(window, WARM_UP_BLOCKS, 30 * patience):
            sys.exit("bench_cpu: the analyser stopped drawing blocks")
        return window

    def open_spectrogram(self, window, patience):
        """Ctrl+G in the main window, until the spectrogram's window shows frames."""
        for _ in range(5):
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+g"],
                           check=True)
            found = subprocess.run(["timeout", str(5 * patience), "xdotool", "search", "--sync",
                                    "--onlyvisible", "--name", "^Spectrogram$"],
                                   capture_output=True, text=True).stdout.split()
            if found and self.bench.watch("wait-frames", found[0], 5, 10 * patience,
                                          check=False).returncode == 0:
                return
        sys.exit("bench_cpu: the live spectrogram did not open")

    def switch_memory_on(self, window, patience):
        """Peak hold and the 16-block average by their keys, then once it has filled the
        reference of it."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--delay", "50",
                        *MEMORY_KEYS], check=True)
        if not self.wait_blocks(window, AVERAGE_BLOCKS + 2, 30 * patience):
            sys.exit("bench_cpu: the analyser stopped drawing blocks")
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key",
                        MEMORY_REFERENCE_KEY], check=True)

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()
            self.process = None


class Jaaa:
    """jaaa, JACK's audio analyser, in its default view, recording the same sink's monitor: a
    JACK server of its own on the dummy driver at 44.1 kHz, and alsa_in bringing the monitor in
    through ALSA's PulseAudio plugin. Their CPU is not counted, as the sound server's is not."""

    scales = False

    def __init__(self, bench):
        self.bench = bench
        self.binary = "jaaa"
        self.label = "jaaa"
        self.helpers = []
        self.process = None

    @property
    def pid(self):
        return self.process.pid

    def blocks(self):
        return None

    def start(self, size, vscale, wrapper=(), patience=1):
        b = self.bench
        server = f"quorvane-bench-{os.getpid()}-{next(b.serial)}"
        env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1", JACK_DEFAULT_SERVER=server,
                   PULSE_SOURCE=f"{SINK}.monitor")
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
        self.helpers.append(subprocess.Popen(
            ["jackd", "-n", server, "-d", "dummy", "-r", "44100", "-p", "1024"], **quiet))
        if subprocess.run(["jack_wait", "-s", server, "-w", "-t", "10"], **quiet).returncode:
            sys.exit("bench_cpu: the JACK server for jaaa did not start")
        self.helpers.append(subprocess.Popen(
            ["alsa_in", "-j", "monitor", "-d", "pulse", "-c", "1", "-r", "44100"], **quiet))
        self.process = subprocess.Popen([*wrapper, "jaaa", "-J", "-s", server], **quiet)
        # jaaa's window carries no process id: found by its class.
        found = subprocess.run(["timeout", str(60 * patience), "xdotool", "search", "--sync",
                                "--onlyvisible", "--classname", "jaaa"],
                               capture_output=True, text=True)
        window = found.stdout.split()[0] if found.stdout.split() else ""
        if not window:
            sys.exit("bench_cpu: jaaa showed no window")
        if size == "full":
            subprocess.run(["xdotool", "windowsize", "--sync", window, "1920", "1080"], check=True)
        for _ in range(50):
            if subprocess.run(["jack_connect", "-s", server, "monitor:capture_1", "jaaa:in_1"],
                              **quiet).returncode == 0:
                break
            time.sleep(0.1)
        else:
            sys.exit("bench_cpu: the monitor could not be connected to jaaa")
        if b.watch("wait-frames", window, WARM_UP_BLOCKS // 2, 30 * patience,
                   check=False).returncode:
            sys.exit("bench_cpu: jaaa shows no frames")
        return window

    def stop(self):
        for p in ([self.process] if self.process else []) + self.helpers[::-1]:
            p.terminate()
            p.wait()
        self.process = None
        self.helpers = []


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = Path(args.bin_dir)
        self.work = Path(args.work)
        self.serial = itertools.count(1)
        self.running = []
        self.programs = self.builds()

    def watch(self, *command, check=True):
        return subprocess.run([str(self.bin / "quorvane_window_watch"), *map(str, command)],
                              check=check, capture_output=True, text=True)

    def builds(self):
        this = Analyser(self, self.args.binary, "this")
        programs = [this]
        if self.args.against == "jaaa":
            programs.append(Jaaa(self))
        elif self.args.against:
            programs.append(Analyser(self, self.args.against, "against"))
        # Last, so that the other program stays the one this build is held against.
        if self.args.spectrogram:
            programs.append(Analyser(self, self.args.binary, "this+spectrogram", True))
        if self.args.memory:
            programs.append(Analyser(self, self.args.binary, "this+memory", memory=True))
        return programs

    def play(self):
        """The signal into the sink, for as long as this runs."""
        sox = subprocess.Popen(["sox", "-r", "44100", "-c", "2", "-n", "-t", "raw", "-r", "44100",
                                "-e", "signed", "-b", "16", "-c", "1", "-",
                                *SIGNALS[self.args.signal], "repeat", "100000"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        pacat = subprocess.Popen(["pacat", "--playback", "--raw", f"--device={SINK}",
                                  "--format=s16le", "--rate=44100", "--channels=1"],
                                 stdin=sox.stdout, stderr=subprocess.DEVNULL)
        sox.stdout.close()
        self.running += [pacat, sox]

    def stop(self):
        for program in self.programs:
            program.stop()
        for p in self.running:
            p.terminate()
            p.wait()
        self.running = []

    def measure_floor(self):
        floor = subprocess.Popen([str(self.bin / "quorvane_wake_floor")])
        t0, f0 = time.monotonic(), cpu_ns(floor.pid)
        time.sleep(self.args.seconds)
        t1, f1 = time.monotonic(), cpu_ns(floor.pid)
        floor.kill()
        floor.wait()
        return share(f1 - f0, t1 - t0)

    def measure_once(self, program, size, vscale):
        window = program.start(size, vscale)
        try:
            pid, server = program.pid, self.args.xserver
            before = threads(pid)
            a0, x0, b0, t0 = cpu_ns(pid), cpu_ns(server), program.blocks(), time.monotonic()
            rate = float(self.watch("frames", window, self.args.seconds).stdout)
            a1, x1, b1, t1 = cpu_ns(pid), cpu_ns(server), program.blocks(), time.monotonic()
            after = threads(pid)
        finally:
            program.stop()
        t = t1 - t0
        blocks = (b1 - b0) / t if b0 is not None and b1 is not None else None
        return {"analyser": share(a1 - a0, t), "xserver": share(x1 - x0, t), "frames": rate,
                "blocks": blocks, "threads": thread_figures(before, after, t)}

    def cases(self, builds, sizes):
        """Each measurement of one run, in order: per size, this build's scales, then the other
        program's (once, if it takes no scale)."""
        out = []
        for s in sizes:
            for b in builds:
                out += [(s, v, b) for v in self.args.vscale] if b.scales else [(s, None, b)]
        return out

    def cpu(self):
        a = self.args
        sizes = ["design", "full"] if a.size == "both" else [a.size]
        builds = self.programs
        cases = self.cases(builds, sizes)
        runs = {case: [] for case in cases}
        floors = []
        for run in range(1, a.runs + 1):
            floors.append(self.measure_floor())
            print(f"run {run}, wake-up floor: {floors[-1]:.3f}", file=sys.stderr)
            for case in cases:
                s, v, program = case
                r = self.measure_once(program, s, v)
                runs[case].append(r)
                print(f"run {run}, {s}, {caption(v) if v else 'its own view'}, {program.label}: "
                      f"{r['analyser']:.3f} {r['xserver']:.3f} {r['frames']:.2f}", file=sys.stderr)
        floor = statistics.median(floors)
        print(f"wake-up floor, median of {a.runs}: {floor:.3f} % of one core "
              "(two threads waking once a block, no work)")
        medians = {case: self.report(case, runs[case], floor) for case in cases}
        others = [b for b in builds[1:]
                  if not getattr(b, "spectrogram", False) and not getattr(b, "memory", False)]
        if others:
            for s in sizes:
                for v in a.vscale:
                    this = medians[(s, v, builds[0])]
                    other = medians[(s, v if others[0].scales else None, others[0])]
                    ratio = lambda k: (f"{this[k] / other[k]:.2f}"
                                       if this[k] is not None and other[k] else "n/a")
                    print(f"{s}, {caption(v)}: this build / {others[0].label}: analyser "
                          f"{ratio('analyser')}, X server {ratio('xserver')}, per frame "
                          f"{ratio('per frame')}, per block {ratio('per block')}")
        if a.spectrogram:
            self.spectrogram_cost(sizes, builds[0],
                                  next(b for b in builds if getattr(b, "spectrogram", False)),
                                  runs)
        if a.memory:
            self.memory_cost(sizes, builds[0], builds[-1], runs, medians)

    def memory_cost(self, sizes, plain, memory, runs, medians):
        """The memory on against the plain trace, per block drawn and per frame shown, the
        analyser and the X server together: each run's ratio, the median of those, and the
        ratio of the two medians."""
        for s in sizes:
            for v in self.args.vscale:
                for key, rate in (("per frame", "frames"), ("per block", "blocks")):
                    each = [per(m["analyser"] + m["xserver"], m[rate]) /
                            per(p["analyser"] + p["xserver"], p[rate])
                            for p, m in zip(runs[(s, v, plain)], runs[(s, v, memory)])
                            if p[rate] and m[rate] and p["analyser"] + p["xserver"] > 0]
                    on, off = medians[(s, v, memory)][key], medians[(s, v, plain)][key]
                    if each and on is not None and off:
                        print(f"{s}, {caption(v)}: memory on / plain trace, {key}: "
                              f"{statistics.median(each):.2f} (median of {len(each)} runs' "
                              f"ratios; medians' ratio {on / off:.2f})")

    def spectrogram_cost(self, sizes, closed, opened, runs):
        """What the open spectrogram adds per block drawn, the analyser and the X server
        together: each run's open figure against its closed one, then the median."""
        for s in sizes:
            for v in self.args.vscale:
                added = [per(o["analyser"] + o["xserver"], o["blocks"]) -
                         per(c["analyser"] + c["xserver"], c["blocks"])
                         for c, o in zip(runs[(s, v, closed)], runs[(s, v, opened)])
                         if c["blocks"] and o["blocks"]]
                if added:
                    print(f"{s}, {caption(v)}: the open spectrogram adds "
                          f"{statistics.median(added):.3f} ms of CPU per block (analyser and X "
                          f"server), median of {len(added)}")

    def report(self, case, rs, floor):
        a = self.args
        s, v, program = case
        m = {k: statistics.median(r[k] for r in rs) for k in ("analyser", "xserver", "frames")}
        blocks = [r["blocks"] for r in rs if r["blocks"] is not None]
        m["blocks"] = statistics.median(blocks) if blocks else None
        # Per frame and per block from each run's own figures, then the median.
        for key, rate in (("per frame", "frames"), ("per block", "blocks")):
            values = [per(r["analyser"] + r["xserver"], r[rate]) for r in rs]
            values = [x for x in values if x is not None]
            m[key] = statistics.median(values) if values else None
        where = "design window size" if s == "design" else "window 1920x1080"
        view = caption(v) if v else "its own view"
        prefix = "" if program.label == "this" else f"{program.label} ({program.binary}): "
        name = "jaaa" if isinstance(program, Jaaa) else "quorvane"
        print(f"{prefix}{where}, {view}, median of {a.runs}:")
        print(f"  {name + ':':<15} {m['analyser']:.3f} % of one core, "
              f"{m['analyser'] - floor:.3f} above the wake-up floor")
        print(f"  X server:       {m['xserver']:.3f} % of one core")
        print(f"  together:       {m['analyser'] + m['xserver']:.3f} % of one core")
        if m["blocks"] is not None:
            print(f"  blocks drawn:   {m['blocks']:.2f} per second")
        print(f"  frames shown:   {m['frames']:.2f} per second")
        if m["per block"] is not None:
            print(f"  per block:      {m['per block']:.3f} ms of CPU ({name} and X server)")
        if m["per frame"] is not None:
            print(f"  per frame:      {m['per frame']:.3f} ms of CPU ({name} and X server)")
        else:
            print("  per frame:      no frame shown (the picture did not change)")
        print("  by thread (% of one core, wake-ups per second):")
        for t in sorted({t for r in rs for t in r["threads"]}):
            values = [r["threads"][t] for r in rs if t in r["threads"]]
            print(f"    {t:<24} {statistics.median(x[0] for x in values):6.3f} % "
                  f"{statistics.median(x[1] for x in values):8.2f}/s")
        return m

    def instructions(self):
        a = self.args
        for program in self.programs:
            out = Path(a.callgrind_dir) / program.label
            out.mkdir(parents=True, exist_ok=True)
            for f in out.glob("callgrind.out*"):
                f.unlink()
            if program.label != "this":
                print(f"{program.label} ({program.binary}):")
            self.count_instructions(program, out)

    def count_instructions(self, program, out):
        a = self.args
        wrapper = ["valgrind", "--tool=callgrind", "--separate-threads=yes",
                   "--compress-strings=no", "--compress-pos=no",
                   f"--callgrind-out-file={out.resolve()}/callgrind.out", "-q"]
        window = program.start(a.size, a.vscale[0], wrapper, patience=5)
        try:
            pid = program.pid
            subprocess.run(["callgrind_control", "-z", str(pid)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rate = float(self.watch("frames", window, a.seconds).stdout)
            # Returns once the dump is written.
            subprocess.run(["callgrind_control", "-d", str(pid)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            program.stop()
        # The dump taken after the measured time: callgrind.out.1-NN, one per thread.
        files = sorted(out.glob("callgrind.out.1-*"))
        if not files:
            sys.exit("bench_cpu: callgrind wrote no dump")
        totals = {"gui": 0, "capture": 0, "other": 0}
        blocks = 0
        for f in files:
            lines = f.read_text(errors="replace").splitlines()
            total = next((int(l.split()[1]) for l in lines
                          if l.startswith(("totals:", "summary:"))), 0)
            if any(l.startswith("fn=") and "BuildFrame" in l for l in lines):
                name = "gui"
                # Each call site: "cfn=" naming the callee, then "calls=N ...".
                blocks = sum(int(lines[i + 1].split()[0].split("=")[1])
                             for i, l in enumerate(lines[:-1])
                             if l.startswith("cfn=") and "BuildFrame" in l)
            elif any("pa_mainloop_run" in l for l in lines if l.startswith(("fn=", "cfn="))):
                name = "capture"
            else:
                name = "other"
            totals[name] += total
        if blocks == 0:
            sys.exit("bench_cpu: no block was analysed in the measured time")
        print(f"{caption(a.vscale[0])}; blocks analysed: {blocks} in {a.seconds:g} s "
              f"({blocks / a.seconds:.1f} per second), frames shown {rate:.1f} per second; "
              f"callgrind files in {out}")
        print("instructions per block:")
        print(f"  GUI thread:     {totals['gui'] / blocks:12.0f}")
        print(f"  capture thread: {totals['capture'] / blocks:12.0f}")
        print(f"  other threads:  {totals['other'] / blocks:12.0f}")
        print(f"  total:          {sum(totals.values()) / blocks:12.0f}")

    def profile(self):
        a = self.args
        # Where the kernel does not let perf sample (a container's limits), say so and stop.
        probe = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-o", "/dev/null",
                                "--", "true"], capture_output=True, text=True)
        if probe.returncode:
            lines = (probe.stderr.strip() or "no reason given").splitlines()
            sys.exit(f"bench_cpu: perf cannot record here: {lines[0]}")
        for program in self.programs:
            data = f"{a.perf_data}.{program.label}"
            program.start(a.size, a.vscale[0])
            recorded = program.pid
            try:
                subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000",
                                "--call-graph", "dwarf,16384", "-p", f"{recorded},{a.xserver}",
                                "-o", data, "--", "sleep", str(a.seconds)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            finally:
                program.stop()
            view = caption(a.vscale[0]) if program.scales else "its own view"
            for who, pid in ((Path(program.binary).name, recorded), ("Xvfb", a.xserver)):
                print(f"== {program.binary}, {view}: {who}'s samples by thread and symbol, own "
                      f"time ({data})")
                report = subprocess.run(
                    ["perf", "report", "-i", data, "--pid", str(pid), "--no-children", "-g",
                     "none", "--percentage", "relative", "--sort", "comm,dso,sym", "--stdio"],
                    capture_output=True, text=True).stdout.splitlines()
                lines = [l for l in report if l.lstrip()[:1].isdigit() or "of event" in l]
                print("\n".join(lines[:30]))


def vscales(text):
    if text == "all":
        return [c for c, _ in VSCALES]
    try:
        codes = [int(c) for c in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of scale codes: {text}")
    for c in codes:
        if c not in dict(VSCALES):
            raise argparse.ArgumentTypeError(f"no vertical scale has the code {c}")
    return codes


def against(text):
    """jaaa, or another build of the analyser by its path."""
    if text == "jaaa":
        return text
    path = Path(text).resolve()
    if not path.is_file():
        raise argparse.ArgumentTypeError(f"no such program: {text}")
    return str(path)


def parse(argv):
    p = argparse.ArgumentParser(
        prog="scripts/bench-cpu",
        description="What recording costs: the CPU of the analyser and of the X server, per "
        "block drawn and per frame shown. The script's header tells more.")
    mode = p.add_mutually_exclusive_group()
    mode.add_argument("--instructions", dest="mode", action="store_const", const="instructions",
                      help="instructions per block by thread, counted by callgrind")
    mode.add_argument("--profile", dest="mode", action="store_const", const="profile",
                      help="perf samples of the analyser and the X server")
    p.set_defaults(mode="cpu")
    p.add_argument("--size", choices=["design", "full", "both"], default="design",
                   help="the window at its design size, at 1920x1080, or both")
    p.add_argument("--runs", type=int, default=1 if QUICK else 3,
                   help="runs of each figure, each with a fresh analyser (default 3)")
    p.add_argument("--seconds", type=float, default=2 if QUICK else 20,
                   help="seconds measured in each run (default 20)")
    p.add_argument("--vscale", type=vscales, default=[INITIAL_VSCALE], metavar="CODES|all",
                   help="vertical scales by their codes, comma-separated (default 2)")
    p.add_argument("--signal", choices=sorted(SIGNALS), default="tone",
                   help="a steady tone (default), noise under it, or music-like")
    p.add_argument("--against", type=against, metavar="BINARY|jaaa",
                   help="another build of the analyser, or jaaa, in alternating runs")
    p.add_argument("--spectrogram", action="store_true",
                   help="this build also with the live spectrogram open (Ctrl+G), in "
                   "alternating runs, and what that adds per block")
    p.add_argument("--memory", action="store_true",
                   help="this build also with the trace's memory on (peak hold, the 16-block "
                   "average and a reference of it, by their keys), in alternating runs, and the "
                   "ratios to the plain trace")
    # Given by the script.
    p.add_argument("--parse-only", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--binary", help=argparse.SUPPRESS)
    p.add_argument("--bin-dir", help=argparse.SUPPRESS)
    p.add_argument("--xserver", type=int, help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    p.add_argument("--callgrind-dir", default="bench-cpu-callgrind", help=argparse.SUPPRESS)
    p.add_argument("--perf-data", default="bench-cpu-perf.data", help=argparse.SUPPRESS)
    args = p.parse_args(argv)
    if args.mode != "cpu" and args.size == "both":
        args.size = "design"
    if args.mode == "instructions" and args.against == "jaaa":
        p.error("--instructions counts per block of the analyser; compare jaaa by CPU or "
                "--profile")
    if not args.parse_only and not all((args.binary, args.bin_dir, args.xserver, args.work)):
        p.error("run through scripts/bench-cpu")
    return args


def main():
    args = parse(sys.argv[1:])
    if args.parse_only:
        return
    bench = Bench(args)
    try:
        bench.play()
        getattr(bench, args.mode)()
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
