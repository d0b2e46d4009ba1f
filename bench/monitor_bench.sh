#!/usr/bin/env bash
# Auto-index monitor benchmark: the real program's monitor at priority Max
# on a generated tree (50,000 files by default), measured from outside:
#   (a) latency from a change on disk (create, modify, rename, delete; N of
#       each) until a fresh /Search finds the new state: median and 95th
#       percentile (goal: median <= 1 s, p95 <= 2 s);
#   (b) a burst of BURST new files in one folder: time until all are
#       searchable, against a plain /Reindex of such a folder (goal <= 2x),
#       and the CPU time of each. The burst is probed every BURST_POLL
#       seconds (0.25): the monitor runs at idle priority, so a probe
#       running back to back (a /Search of BURST rows) would take the CPU
#       from it and measure itself;
#   (c) CPU time of the idle monitor over IDLE seconds (goal < 1% of a core);
#   (d) its memory (VmRSS) and kernel watches for the tree.
# The latency includes one /Search run (its time is printed as the
# resolution of the measurement).
#
#   bench/monitor_bench.sh [path/to/Lookwise56]
#   FILES=50000 FOLDERS=2500 N=200 BURST=10000 BURST_POLL=0.25 IDLE=60 BACKEND=inotify|fanotify
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" monitor_bench) || exit 2

work=$(mktemp -d /tmp/lw-monitor-bench.XXXXXX)
mkdir -p "$work"/{home,config,runtime,data,tmp,lookwise}
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp" LOOKWISE_HOME="$work/lookwise/"
[ -n "${BACKEND:-}" ] && export LOOKWISE_WATCH_BACKEND="$BACKEND"
export BIN WORK="$work" FILES="${FILES:-50000}" FOLDERS="${FOLDERS:-2500}" N="${N:-200}" \
  BURST="${BURST:-10000}" BURST_POLL="${BURST_POLL:-0.25}" IDLE="${IDLE:-60}"
trap 'rm -rf "$work"' EXIT

python3 - <<'PY'
import os, random, signal, statistics, subprocess, sys, time

BIN, WORK = os.environ["BIN"], os.environ["WORK"]
FILES, FOLDERS, N = int(os.environ["FILES"]), int(os.environ["FOLDERS"]), int(os.environ["N"])
BURST, IDLE = int(os.environ["BURST"]), int(os.environ["IDLE"])
tree = os.path.join(WORK, "tree") + "/"
rnd = random.Random(56)
words = "report budget invoice meeting project draft summary quarter review notes letter schedule".split()

def run(*args):
    return subprocess.run([BIN, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True)

def found(word):
    out = run("/Search", "--text", word, "--format", "tsv", "--max", "40000").stdout
    return [l.split("\t")[2] + l.split("\t")[0] for l in out.splitlines() if l.count("\t") >= 4]

def write(path, text):
    with open(path, "w") as f:
        f.write(text)

per = FILES // FOLDERS
for d in range(FOLDERS):
    folder = os.path.join(tree, "g%02d" % (d % 50), "d%05d" % d)
    os.makedirs(folder, exist_ok=True)
    for i in range(per):
        write(os.path.join(folder, "f%04d.txt" % i), " ".join(rnd.choice(words) for _ in range(20)))
for args in (("/Paths", "remove", "/"), ("/Paths", "add", tree)):
    run(*args)
t0 = time.time()
r = run("/Reindex", tree)
print("tree: %d files in %d folders, first /Reindex %.1f s" % (per * FOLDERS, FOLDERS, time.time() - t0))

log = open(os.path.join(WORK, "monitor.out"), "w")
mon = subprocess.Popen([BIN, "/AutoIndex", "--priority", "max"], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
import atexit
atexit.register(lambda: mon.poll() is None and mon.terminate())
def wait_for(cond, limit=600):
    end = time.time() + limit
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.01)
    return False
# Started: its first reindex of the tree is done once a probe file is found.
write(tree + "probe.txt", "zzprobe")
t0 = time.time()
wait_for(lambda: found("zzprobe") != [])
print("monitor ready (start-up reindex of the tree, then the probe) after %.1f s" % (time.time() - t0))

# (a) latency
t0 = time.time(); found("zzresolution"); resolution = time.time() - t0
lat = {"create": [], "modify": [], "rename": [], "delete": []}
for i in range(N):
    folder = os.path.join(tree, "g%02d" % (i % 50), "d%05d" % (i % FOLDERS)) + "/"
    a, b = "zzc%05d" % i, "zzm%05d" % i
    path, newpath = folder + "new%05d.txt" % i, folder + "moved%05d.txt" % i
    t = time.time(); write(path, a); wait_for(lambda: found(a) == [path]); lat["create"].append(time.time() - t)
    time.sleep(rnd.uniform(0.05, 0.3))
    t = time.time(); write(path, b); wait_for(lambda: found(b) == [path]); lat["modify"].append(time.time() - t)
    time.sleep(rnd.uniform(0.05, 0.3))
    t = time.time(); os.rename(path, newpath); wait_for(lambda: found(b) == [newpath]); lat["rename"].append(time.time() - t)
    time.sleep(rnd.uniform(0.05, 0.3))
    t = time.time(); os.unlink(newpath); wait_for(lambda: found(b) == []); lat["delete"].append(time.time() - t)
print("(a) latency until /Search sees the change (%d of each; one /Search takes %.3f s):" % (N, resolution))
def p95(v): return sorted(v)[max(0, int(round(0.95 * len(v))) - 1)]
for k, v in lat.items():
    print("    %-7s median %.3f s  p95 %.3f s  max %.3f s" % (k, statistics.median(v), p95(v), max(v)))
allv = sum(lat.values(), [])
print("    all     median %.3f s  p95 %.3f s" % (statistics.median(allv), p95(allv)))

# (c) idle CPU and (d) memory and watches
def cpu(pid):
    f = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
time.sleep(3)
c0, t0 = cpu(mon.pid), time.time()
time.sleep(IDLE)
c1, t1 = cpu(mon.pid), time.time()
print("(c) idle CPU over %d s: %.3f s = %.2f%% of one core" % (IDLE, c1 - c0, 100 * (c1 - c0) / (t1 - t0)))
rss = [l for l in open("/proc/%d/status" % mon.pid) if l.startswith("VmRSS")][0].split()[1]
watches = 0
for fd in os.listdir("/proc/%d/fdinfo" % mon.pid):
    try:
        watches += sum(1 for l in open("/proc/%d/fdinfo/%s" % (mon.pid, fd)) if l.startswith("inotify wd:"))
    except OSError:
        pass
backend = "fanotify" if watches == 0 else "inotify"
print("(d) memory VmRSS %d KB, inotify watches %d (%s)" % (int(rss), watches, backend))

# (b) burst
burst = tree + "burst/"
t0 = time.time()
os.makedirs(burst)
for i in range(BURST):
    write(burst + "b%05d.txt" % i, "zzburst")
made = time.time() - t0
cb0 = cpu(mon.pid)
end = time.time() + 3600
while len(found("zzburst")) != BURST and time.time() < end:
    time.sleep(float(os.environ["BURST_POLL"]))
withMonitor = time.time() - t0
monitorCpu = cpu(mon.pid) - cb0
mon.send_signal(signal.SIGTERM); mon.wait()
burst2 = tree + "burst2/"
os.makedirs(burst2)
for i in range(BURST):
    write(burst2 + "b%05d.txt" % i, "zzburstb")
import resource
r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
t0 = time.time(); run("/Reindex", burst2); plain = time.time() - t0
r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
plainCpu = r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime
print("(b) burst of %d files in one folder (written in %.1f s): searchable after %.1f s with the monitor "
      "(CPU %.1f s); plain /Reindex of such a folder %.1f s (CPU %.1f s) (ratio %.1fx)"
      % (BURST, made, withMonitor, monitorCpu, plain, plainCpu, withMonitor / plain))
PY
