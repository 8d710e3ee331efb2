#!/usr/bin/env python3
"""Shards: COUNT short real-voice files (Debian's recorded G.722 prompts, 1 to 2 s each)
in a manifest, names with spaces among them and some outputs named in the list, rendered
once by one process and then by each recipe of README.md's "Many processes and machines",
run from the README as written with marlo-render on the PATH:

- GNU parallel on one machine, four shards at once; one shard is killed with SIGKILL
  midway (held with SIGSTOP between short runs until half its slice is done, so "midway"
  does not depend on the machine's speed) and the recipe is run again as it stands
  (--skip-existing): the set completes, no output that existed is written again, the
  rerun renders exactly what was missing, and every output of the list is there once;
- GNU parallel across machines (-S), with a stand-in for ssh that runs the command here;
- the Slurm array script, run with the four tasks' variables (tasks numbered from 1);
- the Kubernetes Indexed Job's command, run with JOB_COMPLETION_INDEX 0 to 3.

Each recipe's merged report must equal the single process's: the same files in the same
order with the same figures; paths (taken relative to the run's folder), timings and the
skipped marks aside. Prints the figures.

    bench/shard_soak.sh [path/to/marlo-render]
    env: COUNT (200), WORK (a folder of its own), KEEP=1 keeps WORK

Exits non-zero on the first check that fails.
"""
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from voice_prompts import prompts

SHARDS = 4
KILLED = 2  # the shard killed midway
IGNORED = ("input", "output", "outputModified", "wallSeconds", "speedTimesRealTime", "skipped")


def fail(message):
    print("shard_soak: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def make_inputs(work, count):
    """Prompts of 1 to 2 s as WAV and FLAC under raw/, and list.txt naming them (some with an output)."""
    jobs, lines = [], ["# the soak's list: INPUT, or INPUT<TAB>OUTPUT", ""]
    for i, prompt in enumerate(prompts(count, 2, fail)):
        book = "book %s" % ("one" if i % 2 == 0 else "two")
        name = "%s/%03d take.%s" % (book, i, "flac" if i % 3 == 0 else "wav")
        rate = 44100 if i % 2 == 0 else 48000
        jobs.append((prompt, os.path.join(work, "raw", name), rate))
        lines.append("raw/" + name + ("\tnamed/%s/chapter %03d.wav" % (book, i) if i % 5 == 0 else ""))
    for book in ("book one", "book two"):
        os.makedirs(os.path.join(work, "raw", book))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for f in [pool.submit(subprocess.run, ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "g722",
                                                "-i", p, "-ar", str(r), "-ac", "1", "-sample_fmt", "s16", out], check=True)
                  for p, out, r in jobs]:
            f.result()
    with open(os.path.join(work, "list.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return [l for l in lines if l and not l.startswith("#")]


def expected_outputs(entries):
    """Every output of the list, relative to the out-dir."""
    names = []
    for line in entries:
        if "\t" in line:
            names.append(line.split("\t")[1])
        else:
            stem, ext = os.path.splitext(os.path.basename(line))
            names.append(stem + "-marlo" + ext)
    return names


def recipes(readme):
    """The fenced blocks that follow a "<!-- recipe: NAME -->" line."""
    found = dict(re.findall(r"<!-- recipe: ([\w-]+) -->\n```\w*\n(.*?)```", open(readme).read(), re.S))
    for name in ("parallel", "parallel-ssh", "slurm", "kubernetes"):
        if name not in found:
            fail("README.md has no recipe " + name)
    return found


def room(work, name):
    """A folder for one run: the inputs (a link) and the list, as a user's project folder."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    os.symlink(os.path.join(work, "raw"), os.path.join(folder, "raw"))
    shutil.copy(os.path.join(work, "list.txt"), folder)
    return folder


def comparable(report, folder):
    """A report's files with paths relative to the run's folder, timings and skip marks left out."""
    files = []
    for f in report["files"]:
        same = {k: v for k, v in f.items() if k not in IGNORED}
        same["input"] = os.path.relpath(f["input"], folder)
        same["output"] = os.path.relpath(f["output"], os.path.join(folder, "rendered")) if "output" in f else None
        files.append(same)
    return report["marloRender"], report["settings"], files


def check_equal(name, merged, folder, single):
    ours, theirs = comparable(merged, folder), single
    if ours[:2] != theirs[:2]:
        fail(name + ": the merged report's version or settings differ from the single run's")
    if len(ours[2]) != len(theirs[2]):
        fail("%s: the merged report has %d files, the single run's %d" % (name, len(ours[2]), len(theirs[2])))
    for a, b in zip(ours[2], theirs[2]):
        if a != b:
            keys = sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))
            fail("%s: %s differs from the single run's in %s: %s, not %s"
                 % (name, a["input"], keys, [a.get(k) for k in keys], [b.get(k) for k in keys]))


def check_outputs(name, folder, outputs):
    """Every output of the list once, nothing else (no temporaries, no journals)."""
    found = []
    for root, dirs, files in os.walk(os.path.join(folder, "rendered")):
        found += [os.path.relpath(os.path.join(root, f), os.path.join(folder, "rendered")) for f in files]
    for root, _, files in os.walk(os.path.join(folder, "reports")):
        found += ["reports/" + f for f in files if f.startswith(".")]
    if sorted(found) != sorted(outputs):
        extra, missing = sorted(set(found) - set(outputs)), sorted(set(outputs) - set(found))
        fail("%s: the outputs are not the list's, once each: extra %s, missing %s" % (name, extra[:5], missing[:5]))


def shard_reports(folder):
    return {int(re.match(r"shard-(\d+)\.json", f).group(1)) % SHARDS: json.load(open(os.path.join(folder, "reports", f)))
            for f in os.listdir(os.path.join(folder, "reports")) if re.match(r"shard-\d+\.json$", f)}


def stamps(folder):
    out = {}
    for root, _, files in os.walk(os.path.join(folder, "rendered")):
        for f in (f for f in files if not f.startswith(".")):
            st = os.stat(os.path.join(root, f))
            out[os.path.relpath(os.path.join(root, f), os.path.join(folder, "rendered"))] = (st.st_ino, st.st_mtime_ns, st.st_size)
    return out


def run_shell(script, folder, env, shell="bash"):
    return subprocess.run([shell, "-c", script], cwd=folder, env=env, capture_output=True, text=True)


def kill_midway(pid_file, journal, target):
    """Holds the shard with SIGSTOP between runs of a millisecond until its journal has
    `target` files, then kills it with SIGKILL; returns how many files it had."""
    deadline = time.time() + 120
    while not os.path.exists(pid_file):
        if time.time() > deadline:
            fail("the shard to kill did not start")
        time.sleep(0.0005)
    pid = int(open(pid_file).read())
    os.kill(pid, signal.SIGSTOP)
    while True:
        done = 0
        if os.path.exists(journal):
            done = sum(1 for line in open(journal, "rb") if line.endswith(b"\n")) - 1
        if done >= target:
            os.kill(pid, signal.SIGKILL)
            return done
        if time.time() > deadline:
            fail("the shard to kill did not get through half its files")
        os.kill(pid, signal.SIGCONT)
        time.sleep(0.001)
        try:
            os.kill(pid, signal.SIGSTOP)
        except ProcessLookupError:
            fail("the shard to kill finished before half its files were done")


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    render = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "build", "marlo-render"))
    count = int(os.environ.get("COUNT", "200"))
    work = os.path.abspath(os.environ.get("WORK") or tempfile.mkdtemp(prefix="marlo-shards-"))
    keep = os.environ.get("KEEP") == "1"
    os.makedirs(work, exist_ok=True)
    try:
        run_soak(here, render, count, work)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def run_soak(here, render, count, work):
    if shutil.which("parallel") is None:
        fail("GNU parallel is missing; run tools/install-deps.sh")
    t0 = time.time()
    entries = make_inputs(work, count)
    outputs = expected_outputs(entries)
    make_seconds = time.time() - t0
    found = recipes(os.path.join(here, "README.md"))

    # marlo-render on the PATH notes each shard's process id (then is the build's), and ssh
    # runs the command it is given here, as the remote machine's shell would.
    bin_dir, pid_dir, home = (os.path.join(work, d) for d in ("bin", "pids", "home"))
    for d in (bin_dir, pid_dir, home):
        os.makedirs(d)
    with open(os.path.join(bin_dir, "marlo-render"), "w") as f:
        f.write('#!/bin/sh\nprev=\nfor a in "$@"; do [ "$prev" = --shard ] && echo $$ > "%s/shard-${a%%%%/*}"; prev=$a; done\n'
                'exec "%s" "$@"\n' % (pid_dir, render))
    # sshd gives the remote command the login shell in SHELL, and parallel's remote wrapper
    # runs the job with it: without it every job is silently skipped (seen with SHELL unset).
    with open(os.path.join(bin_dir, "ssh"), "w") as f:
        f.write('#!/bin/bash\nexport SHELL="$(getent passwd "$(id -u)" | cut -d: -f7)"; SHELL="${SHELL:-/bin/sh}"\nwhile [ $# -gt 0 ]; do case "$1" in -*) shift;; *) echo "$1" >> "%s/hosts"; shift; break;; esac; done\n'
                '[ "${1:-}" = -- ] && shift\nexec bash -c "$*"\n' % work)
    for tool in ("marlo-render", "ssh"):
        os.chmod(os.path.join(bin_dir, tool), 0o755)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], HOME=home)

    # One process renders the whole list.
    single_dir = room(work, "single")
    t0 = time.time()
    single = subprocess.run([render, "--manifest", "list.txt", "--out-dir", "rendered", "--report", "report.json", "-j", "4", "-q"],
                            cwd=single_dir, capture_output=True, text=True)
    single_seconds = time.time() - t0
    if single.returncode != 0:
        fail("the single run exited %d: %s" % (single.returncode, single.stderr[-2000:]))
    single_report = json.load(open(os.path.join(single_dir, "report.json")))
    if len(single_report["files"]) != count or single_report["failed"] != 0:
        fail("the single run's report does not hold every file, rendered")
    truth = comparable(single_report, single_dir)
    check_outputs("the single run", single_dir, outputs)

    # GNU parallel, four shards at once; one is killed midway.
    folder = room(work, "parallel")
    slice_size = len(range(KILLED, count, SHARDS))
    if slice_size < 4:
        fail("COUNT %d leaves shard %d too few files to be killed midway" % (count, KILLED))
    journal = os.path.join(folder, "reports", ".shard-%d.json.marlo-journal" % KILLED)
    t0 = time.time()
    first = subprocess.Popen(["bash", "-c", found["parallel"]], cwd=folder, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    done_at_kill = kill_midway(os.path.join(pid_dir, "shard-%d" % KILLED), journal, slice_size // 2)
    first_out, first_err = first.communicate()
    first_seconds = time.time() - t0
    if first.returncode == 0 or "no report holds shard %d/%d" % (KILLED, SHARDS) not in first_err:
        fail("after the kill the merge did not say that shard %d is missing: %s" % (KILLED, first_err[-2000:]))
    others = shard_reports(folder)
    if sorted(others) != sorted(set(range(SHARDS)) - {KILLED}):
        fail("the shards that were not killed left reports %s" % sorted(others))
    for k, r in others.items():
        if [os.path.relpath(f["input"], folder) for f in r["files"]] != [e.split("\t")[0] for e in entries[k::SHARDS]]:
            fail("shard %d's report does not hold its slice of the list, in order" % k)
    killed_records = [json.loads(l) for l in open(journal).read().splitlines()[1:] if l.strip()]
    before = stamps(folder)
    missing = set(outputs) - set(before)
    if not 0 < len([o for o in outputs[KILLED::SHARDS] if o in before]) < slice_size:
        fail("shard %d was not killed midway: %d of its %d outputs exist" % (KILLED, len([o for o in outputs[KILLED::SHARDS] if o in before]), slice_size))

    # The recipe as it stands, again: only what is missing is rendered.
    t0 = time.time()
    rerun = run_shell(found["parallel"], folder, env)
    rerun_seconds = time.time() - t0
    if rerun.returncode != 0:
        fail("the rerun exited %d: %s" % (rerun.returncode, rerun.stderr[-2000:]))
    after = stamps(folder)
    rewritten = [name for name, stamp in before.items() if after.get(name) != stamp]
    if rewritten:
        fail("the rerun wrote again outputs that existed: %s" % rewritten[:5])
    rendered_again = []
    for k, r in shard_reports(folder).items():
        for f in r["files"]:
            name = os.path.relpath(f["output"], os.path.join(folder, "rendered"))
            if bool(f.get("skipped")) != (name in before):
                fail("shard %d: %s is %s, but its output %s before the rerun" % (k, name, "skipped" if f.get("skipped") else "rendered", "existed" if name in before else "did not exist"))
            if not f.get("skipped"):
                rendered_again.append(name)
    if sorted(rendered_again) != sorted(missing):
        fail("the rerun rendered %s, not the missing %s" % (sorted(rendered_again)[:5], sorted(missing)[:5]))
    # Rendered once: by the first run (the other shards, and the killed one's files that reached
    # their place) or by the rerun, never by both.
    rel = lambda f: os.path.relpath(f["output"], os.path.join(folder, "rendered"))
    first_rendered = [rel(f) for r in others.values() for f in r["files"]] + [rel(f) for f in killed_records if rel(f) in before]
    if set(first_rendered) & set(rendered_again) or sorted(first_rendered + rendered_again) != sorted(outputs):
        fail("the two runs did not render every output once between them")
    check_outputs("parallel", folder, outputs)
    check_equal("parallel", json.load(open(os.path.join(folder, "report.json"))), folder, truth)
    skipped_with_figures = sum(1 for r in shard_reports(folder).values() for f in r["files"] if f.get("skipped") and "durationSeconds" in f)

    # GNU parallel across "machines", the Slurm script and the Kubernetes command.
    timings = {}
    folder = room(work, "parallel-ssh")
    t0 = time.time()
    result = run_shell(found["parallel-ssh"], folder, env)
    timings["parallel-ssh"] = time.time() - t0
    if result.returncode != 0:
        fail("parallel -S exited %d: %s" % (result.returncode, result.stderr[-2000:]))
    hosts = sorted(set(open(os.path.join(work, "hosts")).read().split()))
    if hosts != ["render1.example.org", "render2.example.org"]:
        fail("parallel -S handed the shards to %s, not to both machines" % hosts)
    check_outputs("parallel-ssh", folder, outputs)
    check_equal("parallel-ssh", json.load(open(os.path.join(folder, "report.json"))), folder, truth)

    merge = found["parallel"].strip().splitlines()[-1]
    for name, tasks, shell in (("slurm", [dict(SLURM_ARRAY_TASK_ID=str(k + 1), SLURM_ARRAY_TASK_COUNT=str(SHARDS),
                                               SLURM_CPUS_PER_TASK="2") for k in range(SHARDS)], "bash"),
                               ("kubernetes", [dict(JOB_COMPLETION_INDEX=str(k)) for k in range(SHARDS)], "sh")):
        folder = room(work, name)
        if name == "slurm":
            script = found["slurm"]
        else:
            command = re.search(r'command: \["sh", "-c", "(.*)"\]', found["kubernetes"])
            if command is None:
                fail("the Kubernetes recipe has no sh -c command")
            script = command.group(1).replace("/data", folder)
        t0 = time.time()
        procs = [subprocess.Popen([shell, "-c", script], cwd=folder, env=dict(env, **task), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True) for task in tasks]
        for p in procs:
            out, err = p.communicate()
            if p.returncode != 0:
                fail("%s: a task exited %d: %s" % (name, p.returncode, err[-2000:]))
        merged = run_shell(merge, folder, env)
        timings[name] = time.time() - t0
        if merged.returncode != 0:
            fail("%s: the merge exited %d: %s" % (name, merged.returncode, merged.stderr[-2000:]))
        check_outputs(name, folder, outputs)
        check_equal(name, json.load(open(os.path.join(folder, "report.json"))), folder, truth)

    audio = sum(f["durationSeconds"] for f in single_report["files"])
    print("shard soak: %d real-voice files, %.1f s of audio, %d shards; inputs made in %.1f s" % (count, audio, SHARDS, make_seconds))
    print("  single process (-j 4): %.2f s" % single_seconds)
    print("  parallel, 4 shards at once (-j 2 each): shard %d killed (SIGKILL) with %d of its %d files done, %.2f s;"
          % (KILLED, done_at_kill, slice_size, first_seconds))
    print("    rerun (--skip-existing): %.2f s, rendered the %d missing, skipped %d (%d with the figures of the run that wrote them), "
          "wrote none again" % (rerun_seconds, len(rendered_again), count - len(rendered_again), skipped_with_figures))
    print("  parallel -S two stand-in machines %.2f s, Slurm array (tasks 1-4) %.2f s, Kubernetes indexes 0-3 %.2f s"
          % (timings["parallel-ssh"], timings["slurm"], timings["kubernetes"]))
    print("  every recipe: every output of the list once, no temporary or journal left, merged report = the single run's")


if __name__ == "__main__":
    main()
