#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What recording costs: the measuring and the arithmetic behind scripts/bench-cpu.

The script starts the sound server, the X server and the signal, then runs this program with
the X server's process id. It starts the analyser itself, finds its window by its process,
presses Start and picks the vertical scale by keyboard, and waits on the window's frames
(quorvane_window_watch) rather than for fixed times.

Figures: CPU of a process as a share of one core, from its threads' schedstat; each thread's
share and its wake-ups (voluntary context switches) per second; frames the window shows per
second, counted with the DAMAGE extension; and per frame, the milliseconds of CPU that the
analyser and the X server spend together for each frame shown.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The vertical scale menu in its order: code, caption.
VSCALES = [(1, "x1 linear"), (2, "x2 linear"), (4, "x4 linear"), (8, "x8 linear"),
           (16, "x16 linear"), (32, "x32 linear"), (-2, "square-root compressed"),
           (100, "100dB logarithmic"), (130, "130dB logarithmic"),
           (70, "A-weighted 70dB (dB HL)"), (120, "A-weighted 120dB (dB HL)")]
INITIAL_VSCALE = 2  # checked at start
BLOCKS_PER_SECOND = 44100 / 2048
SPECTROGRAM = ", spectrogram open"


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


def per_block(percent):
    """A share of one core as milliseconds of CPU per recorded block."""
    return 10 * percent / BLOCKS_PER_SECOND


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


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = Path(args.bin_dir)
        self.work = Path(args.work)
        self.analyser = None

    def watch(self, *command, check=True):
        return subprocess.run([str(self.bin / "quorvane_window_watch"), *map(str, command)],
                              check=check, capture_output=True, text=True)

    def start(self, binary, size, vscale, wrapper=(), patience=1, spectrogram=False):
        """Starts the analyser, records with it and sets the scale, opens the live spectrogram
        if asked; answers its window."""
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.work), QT_QPA_PLATFORM="xcb")
        self.analyser = subprocess.Popen([*wrapper, binary], env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        window = self.watch("window-of", self.analyser.pid, 120 * patience).stdout.strip()
        if not window:
            sys.exit(f"bench_cpu: {binary} showed no window")
        if size == "full":
            subprocess.run(["xdotool", "windowsize", "--sync", window, "1920", "1080"], check=True)
        # Start, until frames come: a key sent before the window takes the focus is lost, and
        # Start while recording does nothing.
        for _ in range(10):
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "alt+s"],
                           check=True)
            if self.watch("wait-frames", window, 2, 2 * patience, check=False).returncode == 0:
                break
        else:
            sys.exit("bench_cpu: the analyser shows no frames after Start")
        if vscale != INITIAL_VSCALE:
            # Opened by its key, the menu highlights its first item.
            steps = [c for c, _ in VSCALES].index(vscale)
            subprocess.run(["xdotool", "key", "--delay", "50", "alt+v", *["Down"] * steps,
                            "Return"], check=True)
        if spectrogram:
            self.open_spectrogram(window, patience)
        # Past the start: two seconds of frames.
        if self.watch("wait-frames", window, 44, 30 * patience, check=False).returncode != 0:
            sys.exit("bench_cpu: the analyser stopped showing frames")
        return window

    def open_spectrogram(self, window, patience):
        """Ctrl+G in the main window, until the spectrogram's window shows frames."""
        for _ in range(5):
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+g"],
                           check=True)
            try:
                found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                        "^Spectrogram$"], capture_output=True, text=True,
                                       timeout=5 * patience).stdout.split()
            except subprocess.TimeoutExpired:
                continue
            if found and self.watch("wait-frames", found[0], 10, 10 * patience,
                                    check=False).returncode == 0:
                return
        sys.exit("bench_cpu: the live spectrogram did not open")

    def stop(self):
        if self.analyser:
            self.analyser.terminate()
            self.analyser.wait()
            self.analyser = None

    def measure_floor(self):
        floor = subprocess.Popen([str(self.bin / "quorvane_wake_floor")])
        t0, f0 = time.monotonic(), cpu_ns(floor.pid)
        time.sleep(self.args.seconds)
        t1, f1 = time.monotonic(), cpu_ns(floor.pid)
        floor.kill()
        floor.wait()
        return share(f1 - f0, t1 - t0)

    def measure_once(self, binary, size, vscale, spectrogram=False):
        window = self.start(binary, size, vscale, spectrogram=spectrogram)
        pid, server = self.analyser.pid, self.args.xserver
        before = threads(pid)
        a0, x0, t0 = cpu_ns(pid), cpu_ns(server), time.monotonic()
        rate = float(self.watch("frames", window, self.args.seconds).stdout)
        a1, x1, t1 = cpu_ns(pid), cpu_ns(server), time.monotonic()
        after = threads(pid)
        self.stop()
        t = t1 - t0
        return {"quorvane": share(a1 - a0, t), "xserver": share(x1 - x0, t), "frames": rate,
                "threads": thread_figures(before, after, t)}

    def cpu(self):
        a = self.args
        sizes = ["design", "full"] if a.size == "both" else [a.size]
        builds = [("this", a.binary)] + ([("against", a.against)] if a.against else [])
        shown = [False, True] if a.spectrogram else [False]
        cases = [(s, v, b, g) for s in sizes for v in a.vscale for b in builds for g in shown]
        runs = {case: [] for case in cases}
        floors = []
        for run in range(1, a.runs + 1):
            floors.append(self.measure_floor())
            print(f"run {run}, wake-up floor: {floors[-1]:.3f}", file=sys.stderr)
            for case in cases:
                s, v, (name, binary), g = case
                r = self.measure_once(binary, s, v, g)
                runs[case].append(r)
                print(f"run {run}, {s}, {caption(v)}, {name} build{SPECTROGRAM if g else ''}: "
                      f"{r['quorvane']:.3f} {r['xserver']:.3f} {r['frames']:.2f}",
                      file=sys.stderr)
        floor = statistics.median(floors)
        print(f"wake-up floor, median of {a.runs}: {floor:.3f} % of one core "
              "(two threads waking once a block, no work)")
        medians = {}
        for case in cases:
            s, v, (name, binary), g = case
            rs = runs[case]
            m = {k: statistics.median(r[k] for r in rs) for k in ("quorvane", "xserver", "frames")}
            # Per frame from each run's own figures, then the median.
            m["per frame"] = statistics.median(
                10 * (r["quorvane"] + r["xserver"]) / r["frames"] if r["frames"] else float("inf")
                for r in rs)
            medians[case] = m
            where = "design window size" if s == "design" else "window 1920x1080"
            print(f"{'against ' + binary + ': ' if name == 'against' else ''}"
                  f"{where}, {caption(v)}{SPECTROGRAM if g else ''}, median of {a.runs}:")
            print(f"  quorvane:       {m['quorvane']:.3f} % of one core, "
                  f"{m['quorvane'] - floor:.3f} above the wake-up floor")
            print(f"  X server:       {m['xserver']:.3f} % of one core")
            print(f"  together:       {m['quorvane'] + m['xserver']:.3f} % of one core")
            print(f"  frames shown:   {m['frames']:.2f} per second")
            print(f"  per frame:      {m['per frame']:.3f} ms of CPU (quorvane and X server)")
            print("  by thread (% of one core, wake-ups per second):")
            for t in sorted({t for r in rs for t in r["threads"]}):
                values = [r["threads"][t] for r in rs if t in r["threads"]]
                print(f"    {t:<24} {statistics.median(v[0] for v in values):6.3f} % "
                      f"{statistics.median(v[1] for v in values):8.2f}/s")
        if a.spectrogram:
            self.spectrogram_cost(sizes, builds, runs)
        if a.against:
            for s in sizes:
                for v in a.vscale:
                    this = medians[(s, v, builds[0], False)]
                    other = medians[(s, v, builds[1], False)]
                    ratio = lambda k: this[k] / other[k] if other[k] else float("nan")
                    print(f"{s}, {caption(v)}: this build / the other: analyser "
                          f"{ratio('quorvane'):.2f}, X server {ratio('xserver'):.2f}, "
                          f"per frame {ratio('per frame'):.2f}")

    def spectrogram_cost(self, sizes, builds, runs):
        """What the open spectrogram adds per block: the analyser and the X server together,
        each run's open case against the closed one measured just before it, then the median."""
        for s in sizes:
            for v in self.args.vscale:
                for name, binary in builds:
                    closed = runs[(s, v, (name, binary), False)]
                    opened = runs[(s, v, (name, binary), True)]
                    added = statistics.median(
                        per_block(o["quorvane"] + o["xserver"]) -
                        per_block(c["quorvane"] + c["xserver"]) for c, o in zip(closed, opened))
                    print(f"{'against ' + binary + ': ' if name == 'against' else ''}{s}, "
                          f"{caption(v)}: the open spectrogram adds {added:.3f} ms of CPU per "
                          f"block (analyser and X server), median of {self.args.runs}")

    def instructions(self):
        a = self.args
        builds = [("this", a.binary)] + ([("against", a.against)] if a.against else [])
        for name, binary in builds:
            out = Path(a.callgrind_dir) / name
            out.mkdir(parents=True, exist_ok=True)
            for f in out.glob("callgrind.out*"):
                f.unlink()
            if name == "against":
                print(f"against {binary}:")
            self.count_instructions(binary, out)

    def count_instructions(self, binary, out):
        a = self.args
        wrapper = ["valgrind", "--tool=callgrind", "--separate-threads=yes",
                   "--compress-strings=no", "--compress-pos=no",
                   f"--callgrind-out-file={out.resolve()}/callgrind.out", "-q"]
        window = self.start(binary, a.size, a.vscale[0], wrapper, patience=5,
                            spectrogram=a.spectrogram)
        pid = self.analyser.pid
        subprocess.run(["callgrind_control", "-z", str(pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rate = float(self.watch("frames", window, a.seconds).stdout)
        # Returns once the dump is written.
        subprocess.run(["callgrind_control", "-d", str(pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.stop()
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
        builds = [("this", a.binary)] + ([("against", a.against)] if a.against else [])
        for name, binary in builds:
            data = f"{a.perf_data}.{name}"
            self.start(binary, a.size, a.vscale[0], spectrogram=a.spectrogram)
            recorded = self.analyser.pid
            subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000",
                            "--call-graph", "dwarf,16384", "-p", f"{recorded},{a.xserver}", "-o",
                            data, "--", "sleep", str(a.seconds)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            self.stop()
            for who, pid in (("quorvane", recorded), ("Xvfb", a.xserver)):
                print(f"== {binary}, {caption(a.vscale[0])}: {who}'s samples by thread and "
                      f"symbol, own time ({data})")
                report = subprocess.run(
                    ["perf", "report", "-i", data, "--pid", str(pid), "--no-children", "-g",
                     "none", "--percentage", "relative", "--sort", "comm,dso,sym", "--stdio"],
                    capture_output=True, text=True).stdout.splitlines()
                lines = [l for l in report if l.lstrip()[:1].isdigit() or "of event" in l]
                print("\n".join(lines[:30]))


def vscales(text):
    if text == "all":
        return [c for c, _ in VSCALES]
    codes = [int(c) for c in text.split(",")]
    for c in codes:
        if c not in dict(VSCALES):
            raise argparse.ArgumentTypeError(f"no vertical scale has the code {c}")
    return codes


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--mode", choices=["cpu", "instructions", "profile"], default="cpu")
    p.add_argument("--size", choices=["design", "full", "both"], default="design")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--against")
    p.add_argument("--vscale", type=vscales, default=[INITIAL_VSCALE])
    p.add_argument("--spectrogram", action="store_true")
    p.add_argument("--binary", required=True)
    p.add_argument("--bin-dir", required=True)
    p.add_argument("--xserver", type=int, required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--callgrind-dir", default="bench-cpu-callgrind")
    p.add_argument("--perf-data", default="bench-cpu-perf.data")
    args = p.parse_args()
    if args.mode != "cpu" and args.size == "both":
        args.size = "design"
    bench = Bench(args)
    try:
        getattr(bench, args.mode)()
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
