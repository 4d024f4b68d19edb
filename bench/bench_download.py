"""Download benchmark: CHttpDownloader::DownloadFile (download_probe.exe under wine) against the
`curl` command, both fetching the same file from the same loopback server into the same folder.

    python3 bench/bench_download.py [--size-mib 1024] [--rounds 3] [--https] [--build-dir build]
                                    [--curl-exe PATH]

--curl-exe adds a third contender: a Windows build of the curl command run under the same wine
prefix (bench/build_curl_exe.sh makes one from the dependency cache's libcurl), which separates
what Wine costs from what our code costs.

Each round runs both clients once (alternating who goes first); the best time of each is compared.
Throughput counts the transfer itself (download_probe times its DownloadFile call; curl reports
its own time_total), not the start of the process. Peak memory is the probe's peak working set and
curl's maximum resident set size. Needs a build (download_probe.exe, add_root_cert.exe for
--https). On demand only, not part of the test suite.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--https", action="store_true", help="fetch over HTTPS with the test CA")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "i686"))
    parser.add_argument("--curl-exe", help="a Windows curl.exe to measure under wine as well")
    return parser.parse_args()


def run_measured(command):
    """Runs command; returns (stdout, stderr, max resident set in bytes)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(command, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read().decode(), err.read().decode(errors="replace")
    if process.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (command[0], process.returncode, stderr[-2000:]))
    return stdout, stderr, usage.ru_maxrss * 1024


def main():
    args = parse_args()
    build = os.path.abspath(args.build_dir)
    os.environ.setdefault("VEMO_BUILD_DIR", build)
    os.environ.setdefault("VEMO_WINE_RUN", os.path.join(build, "wine-run.sh"))
    os.environ.setdefault("VEMO_SUPPORT_DIR", os.path.join(build, "tests", "support"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
    import httpserver
    import testca
    import winenv

    size = args.size_mib * 1024 * 1024
    probe = os.path.join(winenv.SUPPORT_DIR, "download_probe.exe")
    tls, curl_tls = None, []
    if args.https:
        certs = testca.trusted_certificates()
        tls, curl_tls = certs.server, ["--cacert", certs.ca_cert]

    with tempfile.TemporaryDirectory(dir=build) as work:
        source = os.path.join(work, "source.bin")
        with open(source, "wb") as f:
            block = os.urandom(1024 * 1024)
            for _ in range(args.size_mib):
                f.write(block)
        target = os.path.join(work, "target.bin")
        contenders = ["DownloadFile", "curl"] + (["curl.exe"] if args.curl_exe else [])
        best = {who: None for who in contenders}
        memory = {who: 0 for who in contenders}
        with httpserver.LoopbackServer(tls=tls) as server:
            server.add_file("big.bin", source)
            url = server.url("/big.bin")
            for round_number in range(args.rounds):
                order = contenders if round_number % 2 == 0 else contenders[::-1]
                for who in order:
                    if os.path.exists(target):
                        os.unlink(target)
                    os.sync()  # each run starts without the previous one's writeback in flight
                    if who == "curl":
                        stdout, _, rss = run_measured(["curl", "-s", "-S", *curl_tls, "-o", target,
                                                       "-w", "%{time_total}", url])
                        seconds = float(stdout)
                    elif who == "curl.exe":
                        ca = ["--cacert", winenv.windows_path(curl_tls[1])] if curl_tls else []
                        stdout, _, rss = run_measured([winenv.WINE_RUN, args.curl_exe, "-s", "-S", *ca, "-o",
                                                       winenv.windows_path(target), "-w", "%{time_total}", url])
                        seconds = float(stdout)
                    else:
                        stdout, _, _ = run_measured([winenv.WINE_RUN, probe, url, winenv.windows_path(target)])
                        seen = json.loads(stdout)
                        seconds, rss = seen["seconds"], seen["peak_working_set"]
                    if os.path.getsize(target) != size:
                        raise RuntimeError("%s fetched %d bytes, not %d" % (who, os.path.getsize(target), size))
                    print("round %d %-12s %7.3f s  %8.1f MiB/s  peak %6.1f MiB" % (
                        round_number + 1, who, seconds, size / seconds / 2**20, rss / 2**20))
                    best[who] = seconds if best[who] is None else min(best[who], seconds)
                    memory[who] = max(memory[who], rss)
    ratio = best["curl"] / best["DownloadFile"]
    print("%s %d MiB: DownloadFile %.1f MiB/s, curl %.1f MiB/s, ratio %.2f (target >= 0.85); "
          "peak memory DownloadFile %.1f MiB, curl %.1f MiB (target < 64 MiB)" % (
              "HTTPS" if args.https else "HTTP", args.size_mib, size / best["DownloadFile"] / 2**20,
              size / best["curl"] / 2**20, ratio, memory["DownloadFile"] / 2**20, memory["curl"] / 2**20))
    if args.curl_exe:
        print("curl.exe under wine %.1f MiB/s: ratio DownloadFile / curl.exe %.2f" % (
            size / best["curl.exe"] / 2**20, best["curl.exe"] / best["DownloadFile"]))


if __name__ == "__main__":
    main()
