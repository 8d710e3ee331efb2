#!/usr/bin/env python3
"""The batch soak: COUNT short real-voice files (Debian's recorded G.722 prompts, a few
seconds each, in ten formats and rates, some damaged, one unreadable) rendered by one
marlo-render with -j at every core, --plot-dir and --report; killed with SIGKILL once
midway and run again with --force. Checks that every file under a real name after the
kill is whole, that the second run removes every temporary the first left and leaves
none, renders every good file once (its output, plot and report entry, all right) and
names every bad one with its reason; prints the figures.

    bench/batch_soak.sh [path/to/marlo-render]
    env: COUNT (1000), JOBS (every core), WORK (a folder of its own), KEEP=1 keeps WORK

Exits non-zero on the first check that fails. As root the renders run as "nobody"
(setpriv), so that the unreadable file is unreadable.
"""
import concurrent.futures
import json
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from voice_prompts import prompts


# extension, ffmpeg options, sample rate, channels
FORMATS = [
    ("wav", ["-c:a", "pcm_s16le"], 16000, 1),
    ("wav", ["-c:a", "pcm_s24le"], 44100, 2),
    ("flac", ["-sample_fmt", "s16"], 48000, 1),
    ("aiff", ["-c:a", "pcm_s16be"], 22050, 1),
    ("mp3", ["-c:a", "libmp3lame", "-b:a", "96k"], 44100, 1),
    ("ogg", ["-c:a", "libvorbis", "-q:a", "4"], 32000, 2),
    ("opus", ["-c:a", "libopus", "-b:a", "48k"], 48000, 1),
    ("wav", ["-c:a", "pcm_f32le"], 96000, 1),
    ("flac", ["-sample_fmt", "s32"], 44100, 2),
    ("wav", ["-c:a", "pcm_s16le"], 11025, 1),
]

# How a bad input is made from a good one, and what its line must say.
DAMAGES = [
    ("cut.wav", r"more than the file holds"),
    ("header-only.wav", r"stops inside its header"),  # ffmpeg writes a LIST chunk before "data"
    ("noise.wav", r"unsupported audio format"),
    ("empty.wav", r"unsupported audio format"),
    ("cut.mp3", r"the stream holds"),
    ("cut.ogg", r"stops before its end"),
    ("three-channels.wav", r"has 3 channels"),
    ("text.flac", r"unsupported audio format"),
    ("aac.m4a", r"M4A/AAC is not read"),
    ("8khz.wav", r"unsupported sample rate"),
]
UNREADABLE_REASON = r"permission denied|not readable|unreadable"


def fail(message):
    print("batch_soak: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def ffmpeg(args):
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args, check=True)


def make_good(path, prompt, fmt):
    ext, options, rate, channels = fmt
    ffmpeg(["-f", "g722", "-i", prompt, "-ar", str(rate), "-ac", str(channels)] + options + [path])


def make_bad(path, prompt, kind):
    base = path + ".source.wav"
    ffmpeg(["-f", "g722", "-i", prompt, "-ar", "44100", "-ac", "1", base])
    data = open(base, "rb").read()
    if kind == "cut.wav":
        out = data[: len(data) // 2]
    elif kind == "header-only.wav":
        out = data[:44]
    elif kind == "noise.wav":
        out = os.urandom(4000)
    elif kind == "empty.wav":
        out = b""
    elif kind == "text.flac":
        out = b"not audio at all\n"
    else:
        codec = {"cut.mp3": ["-c:a", "libmp3lame"], "cut.ogg": ["-c:a", "libvorbis"],
                 "three-channels.wav": ["-ac", "3"], "aac.m4a": ["-c:a", "aac"], "8khz.wav": ["-ar", "8000"]}[kind]
        encoded = path + ".encoded" + os.path.splitext(path)[1]
        ffmpeg(["-i", base] + codec + [encoded])
        out = open(encoded, "rb").read()
        os.remove(encoded)
        if kind.startswith("cut."):
            out = out[: len(out) // 2]
    os.remove(base)
    with open(path, "wb") as f:
        f.write(out)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def temporaries(folder):
    found = []
    for root, _, files in os.walk(folder):
        found += [os.path.join(root, f) for f in files if ".marlo-part-" in f or "_temp" in f]
    return found


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    render = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "build", "marlo-render"))
    count = int(os.environ.get("COUNT", "1000"))
    jobs = int(os.environ.get("JOBS", str(os.cpu_count())))
    work = os.path.abspath(os.environ.get("WORK") or tempfile.mkdtemp(prefix="marlo-soak-"))
    keep = os.environ.get("KEEP") == "1"
    os.makedirs(work, exist_ok=True)
    as_nobody = os.geteuid() == 0 and shutil.which("setpriv") is not None
    runner = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if as_nobody else []
    try:
        run_soak(render, count, jobs, work, runner)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def run_soak(render, count, jobs, work, runner):
    inputs_dir, out_dir, plot_dir = (os.path.join(work, d) for d in ("in", "out", "plots"))
    report = os.path.join(work, "report.json")
    os.makedirs(inputs_dir)

    # The inputs: one in 50 damaged (at least one of each damage), one (the 7th) unreadable.
    t0 = time.time()
    plan = []  # (path, kind, expected reason or None, format or None)
    sources = prompts(count, 6, fail)
    step = max(2, count // max(len(DAMAGES), count // 50))
    for i, prompt in enumerate(sources):
        if i % step == step // 2:
            kind, reason = DAMAGES[(i // step) % len(DAMAGES)]
            plan.append((os.path.join(inputs_dir, "%04d-%s" % (i, kind)), kind, reason, None))
        else:
            fmt = FORMATS[i % len(FORMATS)]
            plan.append((os.path.join(inputs_dir, "%04d.%s" % (i, fmt[0])), "good", None, fmt))
    unreadable = 7 if runner or os.geteuid() != 0 else None
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for f in [pool.submit(make_good if kind == "good" else make_bad, path, prompt, fmt if kind == "good" else kind)
                  for (path, kind, _, fmt), prompt in zip(plan, sources)]:
            f.result()
    if unreadable is not None:
        path, _, _, _ = plan[unreadable]
        os.chmod(path, 0)
        plan[unreadable] = (path, "unreadable", UNREADABLE_REASON, None)
    if runner:
        subprocess.run(["chown", "-R", "65534:65534", work], check=True)
    make_seconds = time.time() - t0
    inputs = [p[0] for p in plan]
    good = [p for p in plan if p[1] == "good"]
    bad = [p for p in plan if p[1] != "good"]

    def output_of(path):
        stem, ext = os.path.splitext(os.path.basename(path))
        return os.path.join(out_dir, stem + "-marlo" + ext), os.path.join(plot_dir, stem + "-marlo.png")

    # What every good input holds, as the renderer reads it.
    analysis = subprocess.run(runner + [render, "--analyze", "--report", "-", "-j", str(jobs)] + [p[0] for p in good],
                              capture_output=True, text=True)
    if analysis.returncode != 0:
        fail("the analysis of the good inputs failed: " + analysis.stderr[-2000:])
    truth = {f["input"]: f for f in json.loads(analysis.stdout)["files"]}
    audio_seconds = sum(f["durationSeconds"] for f in truth.values())

    # Not -q: the second run says which temporaries it removed.
    args = runner + [render] + inputs + ["--out-dir", out_dir, "--plot-dir", plot_dir, "--report", report, "-j", str(jobs)]

    # First run: killed with SIGKILL once half the good files are done.
    t0 = time.time()
    first = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    done_at_kill = 0
    while first.poll() is None:
        done_at_kill = len([f for f in os.listdir(out_dir) if not f.startswith(".")]) if os.path.isdir(out_dir) else 0
        if done_at_kill >= len(good) // 2:
            first.send_signal(signal.SIGKILL)
            break
        time.sleep(0.01)
    first.wait()
    killed_after = time.time() - t0
    if first.returncode != -signal.SIGKILL:
        fail("the first run ended (status %d) before it could be killed; give it more files" % first.returncode)
    left = temporaries(work)
    if os.path.exists(report):
        fail("the killed run left a report")

    # What the kill left under real names is whole: it reads as long as its input.
    finished = sorted(os.path.join(out_dir, f) for f in os.listdir(out_dir) if not f.startswith("."))
    check = subprocess.run(runner + [render, "--analyze", "--report", "-", "-j", str(jobs)] + finished,
                           capture_output=True, text=True)
    by_output = {f["input"]: f for f in json.loads(check.stdout)["files"]} if check.stdout else {}
    for path, _, _, _ in good:
        output, _ = output_of(path)
        if output in by_output:
            seen = by_output[output]
            if not seen["ok"] or abs(seen["durationSeconds"] - truth[path]["durationSeconds"]) > 0.0015:
                fail("after the kill %s is not whole: %s" % (output, seen))
    if len(by_output) != len(finished):
        fail("after the kill %d files are in the output folder, %d read" % (len(finished), len(by_output)))

    # Second run, over the same folders.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.time()
    second = subprocess.run(args + ["--force"], capture_output=True, text=True)
    second_seconds = time.time() - t0
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    if second.returncode != 1:
        fail("the second run exited %d, not 1 (bad files are in the batch): %s" % (second.returncode, second.stderr[-3000:]))

    lines = second.stderr.strip().splitlines()
    removed = sorted(re.sub(r"^marlo-render: removed (.*), left by an earlier run that did not finish$", r"\1", l)
                     for l in lines if l.startswith("marlo-render: removed "))
    if removed != sorted(left):
        fail("the second run removed %d temporaries, the kill left %d: %s" % (len(removed), len(left), set(left) ^ set(removed)))
    if temporaries(work):
        fail("temporaries are left: %s" % temporaries(work)[:5])

    errors = [l for l in lines if not l.startswith("marlo-render: removed ")]
    if errors[-1:] != ["marlo-render: %d of %d files failed" % (len(bad), count)]:
        fail("the last line is not the batch's count: %s" % errors[-1:])
    for path, kind, reason, _ in bad:
        named = [l for l in errors if l.startswith("marlo-render: " + path + ": ")]
        if len(named) != 1 or not re.search(reason, named[0]):
            fail("%s (%s) is not named once with its reason: %s" % (path, kind, named))
    if len(errors) != len(bad) + 1:
        fail("%d error lines for %d bad files: %s" % (len(errors), len(bad), errors[:5]))

    files = json.load(open(report))
    if [f["input"] for f in files["files"]] != inputs or files["failed"] != len(bad):
        fail("the report does not list every input once, in order, with %d failed" % len(bad))
    entries = dict(zip(inputs, files["files"]))
    expected_outputs, expected_plots = set(), set()
    for path, _, _, fmt in good:
        entry, output, plot = entries[path], *output_of(path)
        if not entry["ok"] or entry["output"] != output:
            fail("%s: %s" % (path, entry.get("error", entry.get("output"))))
        if (entry["sampleRate"], entry["channels"]) != (fmt[2], fmt[3]) \
                or abs(entry["durationSeconds"] - truth[path]["durationSeconds"]) > 0.0015 \
                or entry["inputLevels"] != truth[path]["inputLevels"]:
            fail("%s: the report's figures differ from the input's: %s" % (path, entry))
        if png_size(plot) != (1200, 600):
            fail(plot + ": not a 1200x600 PNG")
        expected_outputs.add(os.path.basename(output))
        expected_plots.add(os.path.basename(plot))
    for path, _, reason, _ in bad:
        if entries[path]["ok"] or not re.search(reason, entries[path]["error"]):
            fail("%s: the report says %s" % (path, entries[path]))
    if set(os.listdir(out_dir)) != expected_outputs or set(os.listdir(plot_dir)) != expected_plots:
        fail("the output folders hold other files than one output and one plot per good input")

    # Every output whole, and its loudness as ffmpeg's EBU R 128 meter reads it (a sample).
    outputs = [os.path.join(out_dir, n) for n in sorted(expected_outputs)]
    read_back = subprocess.run(runner + [render, "--analyze", "--report", "-", "-j", str(jobs)] + outputs,
                               capture_output=True, text=True)
    for f in json.loads(read_back.stdout)["files"]:
        source = os.path.join(inputs_dir, os.path.basename(f["input"]).replace("-marlo", "", 1))
        if not f["ok"] or abs(f["durationSeconds"] - truth[source]["durationSeconds"]) > 0.0015:
            fail("%s does not read back as long as its input: %s" % (f["input"], f))
    deviations = []
    for path, _, _, _ in good[:: max(1, len(good) // 20)]:
        entry = entries[path]
        meter = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", entry["output"], "-af", "ebur128", "-f", "null", "-"],
                               capture_output=True, text=True).stderr
        found = re.findall(r"I:\s+(-?[\d.]+) LUFS", meter)
        ours = entry["outputLevels"]["integratedLufs"]
        if found and ours is not None:
            deviations.append(abs(float(found[-1]) - ours))
    if not deviations or max(deviations) > 0.5:
        fail("the reports' output loudness differs from ffmpeg's ebur128 by up to %s LU" % (max(deviations) if deviations else "?"))

    print("batch soak: %d files (%d good in %d formats, %d damaged%s), %.1f s of audio, -j %d%s"
          % (count, len(good), len(FORMATS), len(bad) - (1 if unreadable is not None else 0),
             ", 1 unreadable" if unreadable is not None else "", audio_seconds, jobs, ", as nobody" if runner else ""))
    print("  inputs made in %.1f s" % make_seconds)
    print("  first run killed (SIGKILL) after %.1f s, %d of %d good outputs done, %d temporaries left"
          % (killed_after, done_at_kill, len(good), len(left)))
    print("  second run (--force): %.1f s wall, %.1f files/s, %.0fx real time; %d temporaries removed, none left"
          % (second_seconds, count / second_seconds, audio_seconds / second_seconds, len(removed)))
    print("  second run CPU %.1f s user + %.1f s system; largest resident set of any child %.0f MB"
          % (usage.ru_utime - before.ru_utime, usage.ru_stime - before.ru_stime, usage.ru_maxrss / 1024.0))
    print("  every good file: one output, one 1200x600 plot, a report entry matching its input; every bad one named with its reason")
    print("  output loudness against ffmpeg's ebur128 on %d files: within %.2f LU" % (len(deviations), max(deviations)))


if __name__ == "__main__":
    main()
