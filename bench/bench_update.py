"""A whole update against the same work done by native tools, on the same data in one run.

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/bench_update.py [--build-dir build/i686]
        [--files 2000] [--size-mib 200] [--rounds 2]

The patch: one ZIP archive (deflate) of --files files in 100 folders, --size-mib MiB unpacked, each
file half random and half text, served from 127.0.0.1 (sendfile) by tests/support/httpserver.py.

- ours: update.exe (the build's dist/) run through the exact-command-line launcher in the build's
  prefix, from its start to its exit: window, stop list, download, MD5 check, unpacking into the
  staging folder, copying over the client's folder, deleting the download folder. Peak memory: the
  largest VmHWM of the update.exe process, sampled from /proc while it runs.
- native: curl -o, md5sum, unzip -q -o into a staging folder, cp -r over the client folder, rm -r
  of the download folder, one after the other; peak memory: the largest maximum RSS of the steps
  (/usr/bin/time).
Both start from the same client folder (the files of the patch at their old contents) on the same
disk. Best of --rounds for each; the ratio is ours / native time.
"""
import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_patch(path, files, size_mib):
    rng = random.Random(7)
    per_file = size_mib * 1024 * 1024 // files
    text = ("版本说明 update notes line\r\n" * 4096).encode("utf-8")
    names = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for i in range(files):
            name = "folder%03d/file%04d.bin" % (i % 100, i)
            half = per_file // 2
            archive.writestr(name, rng.randbytes(half) + text[:per_file - half])
            names.append(name)
    return names


def old_client(folder, names):
    """The files of the patch at their old contents in folder (which may hold other files)."""
    for name in names:
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"old contents")


def max_rss_kib(stderr_text):
    for line in stderr_text.splitlines():
        if "Maximum resident set size" in line:
            return int(line.rsplit(":", 1)[1])
    return 0


def native(url, digest, work):
    client = os.path.join(work, "native", "Client")
    downfile = os.path.join(work, "native", "downfile")
    os.makedirs(downfile, exist_ok=True)
    archive = os.path.join(downfile, "patch.zip")
    staging = os.path.join(downfile, "Client")
    steps = [["curl", "-s", "-o", archive, url], ["md5sum", archive], ["unzip", "-q", "-o", archive, "-d", staging],
             ["cp", "-r", staging + "/.", client], ["rm", "-r", downfile]]
    peak = 0
    started = time.monotonic()
    for command in steps:
        result = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (command[0], result.stderr[-500:]))
        if command[0] == "md5sum" and result.stdout.split()[0] != digest:
            raise RuntimeError("md5sum disagrees")
        peak = max(peak, max_rss_kib(result.stderr))
    return time.monotonic() - started, peak


def update_pids():
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if b"update.exe" in f.read() and int(pid) != os.getpid():
                        found.append(pid)
            except OSError:
                pass
    return found


def watch_peak(stop, result):
    while not stop.is_set():
        for pid in update_pids():
            try:
                with open("/proc/%s/status" % pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            result[0] = max(result[0], int(line.split()[1]))
            except OSError:
                pass
        time.sleep(0.05)


def ours(clientinstall, url, digest, names):
    install = clientinstall.ClientInstall("bench")
    old_client(install.client, names)
    stop, peak = threading.Event(), [0]
    watcher = threading.Thread(target=watch_peak, args=(stop, peak))
    watcher.start()
    started = time.monotonic()
    code = install.run_update(clientinstall.version_list([(url, digest, "")]), timeout_ms=1800000)
    elapsed = time.monotonic() - started
    stop.set()
    watcher.join()
    if code != 0 or install.log_messages()[-1] != "更新成功":
        raise RuntimeError("the update did not succeed (exit %d): %s" % (code, install.log_messages()))
    sample = names[len(names) // 2]
    with open(os.path.join(install.client, *sample.split("/")), "rb") as f:
        if f.read() == b"old contents":
            raise RuntimeError("the client was not updated")
    shutil.rmtree(install.root, ignore_errors=True)
    return elapsed, peak[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "i686"))
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--size-mib", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    os.environ.setdefault("VEMO_BUILD_DIR", build)
    os.environ.setdefault("VEMO_WINE_RUN", os.path.join(build, "wine-run.sh"))
    os.environ.setdefault("VEMO_SUPPORT_DIR", os.path.join(build, "tests", "support"))
    os.environ.setdefault("VEMO_DIST_DIR", os.path.join(build, "dist"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
    import clientinstall
    import httpserver

    with tempfile.TemporaryDirectory(dir=os.path.join(build)) as work:
        patch = os.path.join(work, "patch.zip")
        names = make_patch(patch, args.files, args.size_mib)
        with open(patch, "rb") as f:
            digest = hashlib.md5(f.read()).hexdigest()
        print("patch: %d files, %.0f MiB unpacked, %.0f MiB archive" % (
            len(names), args.size_mib, os.path.getsize(patch) / 1048576), flush=True)
        with httpserver.LoopbackServer() as http:
            http.add_file("patch.zip", patch)
            url = http.url("/patch.zip")
            native_best, ours_best, native_peak, ours_peak = None, None, 0, 0
            for round_number in range(args.rounds):
                shutil.rmtree(os.path.join(work, "native"), ignore_errors=True)
                old_client(os.path.join(work, "native", "Client"), names)
                t, peak = native(url, digest, work)
                native_best = t if native_best is None else min(native_best, t)
                native_peak = max(native_peak, peak)
                t2, peak2 = ours(clientinstall, url, digest, names)
                ours_best = t2 if ours_best is None else min(ours_best, t2)
                ours_peak = max(ours_peak, peak2)
                print("round %d: native %.2f s, update.exe %.2f s" % (round_number + 1, t, t2), flush=True)
    print("best: native %.2f s, update.exe %.2f s, ratio %.2f (target <= 1.5)" % (
        native_best, ours_best, ours_best / native_best))
    print("peak memory: native steps %.0f MiB, update.exe %.0f MiB" % (native_peak / 1024, ours_peak / 1024))


if __name__ == "__main__":
    main()
