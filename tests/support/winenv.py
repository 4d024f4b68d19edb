"""Running the build's Windows programs under wine, for the end-to-end tests."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

BUILD_DIR = os.environ.get("VEMO_BUILD_DIR", "")
WINE_RUN = os.environ.get("VEMO_WINE_RUN", "")
SUPPORT_DIR = os.environ.get("VEMO_SUPPORT_DIR", "")
DEMO_DIR = os.environ.get("VEMO_DEMO_DIR", "")
DIST_DIR = os.environ.get("VEMO_DIST_DIR", "")


def windows_path(unix_path):
    """The path under wine's Z: drive, which maps the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def run(program, *args, timeout=180, env=None, **kwargs):
    """Runs a Windows program with wine's own command-line rebuilding (or, for program "--fresh" and
    the like, wine-run.sh's own command); returns CompletedProcess with its stdout and stderr as bytes."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    # Output goes through files, not pipes: when this start brings up the prefix's wineserver, the
    # helper processes it starts inherit the pipes and hold them open until the server exits,
    # seconds after the program itself has ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run([WINE_RUN, program, *args], env=full_env, timeout=timeout,
                                stdout=out, stderr=err, **kwargs)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


def _ended(code):
    return "still runs" if code is None else "ended with %d" % code


def _outcome(result, seconds=None):
    def text(data):
        if isinstance(data, bytes):
            data = data.decode("utf-8", "replace")
        data = (data or "").strip()
        return repr(data[-3000:]) if data else "nothing"
    end = _ended(result.returncode)
    if seconds is not None:
        end += " after %.1f s" % seconds
    return "%s, stdout: %s, stderr: %s" % (end, text(result.stdout), text(result.stderr))


def _command(result):
    return result.args if isinstance(result.args, str) else " ".join(str(arg) for arg in result.args)


def described(result):
    """What a finished run ran and what came back, for a failure's message."""
    return _command(result) + " " + _outcome(result)


def process_state(process):
    """How a program started in the background is doing ("still runs", "ended with 1"), for a message."""
    return _ended(process.poll())


def checked(result):
    """result of a run that ended with 0; else AssertionError saying what was run and what came back."""
    if result.returncode != 0:
        raise AssertionError(described(result))
    return result


def run_helper(program, *args, answered=None, limit_s=60, **kwargs):
    """Runs a helper that does no harm when run again (reg, adding the test CA, a window query) as
    run() does, until it answers: answered(result), by default exit code 0. A start that wine lost
    under load (wine-run.sh starts one once more only when it ended silently with 1 within 2 s) is
    not the helper's answer: a run that did not answer is made again after a short pause, at most 5
    runs started within limit_s. Its CompletedProcess; AssertionError with what every run printed
    when none answered."""
    answered = answered or (lambda result: result.returncode == 0)
    deadline = time.monotonic() + limit_s
    failures = []
    while True:
        started = time.monotonic()
        result = run(program, *args, **kwargs)
        if answered(result):
            return result
        failures.append(_outcome(result, time.monotonic() - started))
        if len(failures) == 5 or time.monotonic() + len(failures) >= deadline:
            raise AssertionError("%s: no answer in %d runs: %s" % (_command(result), len(failures), "; ".join(failures)))
        time.sleep(len(failures))


def run_exact(command_line, timeout_ms=60000, env=None, cwd=None):
    """Starts a program with exactly command_line (program name first); returns its exit code. The
    launcher passes on its own current folder, which is wine's: the Unix folder cwd (default: this
    process's), as a path on the drive it lies on (C: for a folder below drive_c())."""
    with tempfile.NamedTemporaryFile("wb", suffix=".cmd", delete=False) as f:
        f.write(command_line.encode("utf-8"))
        path = f.name
    try:
        launcher = os.path.join(SUPPORT_DIR, "launch_exact.exe")
        result = run(launcher, windows_path(path), str(timeout_ms), timeout=timeout_ms / 1000 + 30, env=env,
                     cwd=cwd)
        return result.returncode
    finally:
        os.unlink(path)


def wait_until(condition, seconds, step=0.1):
    """True as soon as condition() holds, checking every step seconds for at most seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return bool(condition())


def prefix():
    """The prefix the programs run in (VEMO_WINEPREFIX, else the build's own)."""
    return os.environ.get("VEMO_WINEPREFIX") or os.path.join(BUILD_DIR, "wineprefix")


def drive_c():
    """The C: drive of the prefix the programs run in."""
    return os.path.join(prefix(), "drive_c")


def c_path(unix_path):
    """The Windows path of a file below drive_c() ("C:\\Games\\...")."""
    return drive_path(unix_path, "C", drive_c())


def drive_path(unix_path, letter, root):
    """The Windows path of a file below root, the Unix folder of drive letter ("T:\\Games\\...")."""
    return letter + ":\\" + os.path.relpath(unix_path, root).replace("/", "\\")


def tree(top):
    """Every file and folder below top, as relative names with "/"."""
    names = set()
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            names.add(os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/"))
    return names


def write_files(folder, files, name_encoding=None):
    """Writes {name: bytes} below folder; names use "/" and may name subfolders. name_encoding
    (e.g. "gbk") gives the names on disk the bytes of that encoding instead of the system's."""
    for name, content in files.items():
        if name_encoding:
            path = os.path.join(os.fsencode(folder), *[part.encode(name_encoding) for part in name.split("/")])
        else:
            path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


def pages(size):
    """The room a file of size bytes takes on a tmpfs."""
    return -(-size // 4096) * 4096


def _unmount(point):
    """Unmounts point once nothing holds it (a minute at most), else detaches it: AssertionError."""
    tries = []

    def unmounted():
        tries.append(subprocess.run(["umount", point], capture_output=True, text=True))
        return tries[-1].returncode == 0
    if not wait_until(unmounted, 60, step=1):
        subprocess.run(["umount", "-l", point], capture_output=True)
        raise AssertionError("%s stayed busy: %s" % (point, tries[-1].stderr.strip()))


@contextlib.contextmanager
def small_tmpfs(size):
    """A tmpfs of size bytes mounted on a new folder, for a disk that fills up; yields the folder.
    The test is skipped when the system refuses the mount."""
    import pytest
    point = tempfile.mkdtemp(prefix="vemo-small-drive-")
    try:
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "vemo-small-drive", point],
                                 capture_output=True, text=True)
    except OSError as error:
        mounted = subprocess.CompletedProcess(error.filename, 127, "", str(error))
    if mounted.returncode != 0:
        os.rmdir(point)
        pytest.skip("a tmpfs cannot be mounted here: %s" % (mounted.stderr.strip() or mounted.returncode))
    try:
        yield point
    finally:
        _unmount(point)
        os.rmdir(point)


def start_idle_standin(folder, name, lifetime_ms=600000, process_access=None):
    """tests/support/idle_standin.exe copied into folder (below drive_c(), made when missing) as name
    and running there: a process of that name whose program lies in folder. process_access, an
    access list in SDDL, is what the stand-in lets others do with its process ("D:P": nobody may open
    it). Its wine process, once the stand-in holds its lock file (folder/name.lock); AssertionError
    when it does not."""
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, name)
    shutil.copy(os.path.join(SUPPORT_DIR, "idle_standin.exe"), program)
    lock = program + ".lock"
    access = [process_access] if process_access else []
    process = subprocess.Popen([WINE_RUN, program, c_path(lock), str(lifetime_ms), *access],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_until(lambda: os.path.exists(lock), 120):
        process.kill()
        raise AssertionError("the stand-in %s did not start: it %s" % (c_path(program), process_state(process)))
    return process


def end_process(process):
    """Ends a program started in the background (a stand-in) and waits for it."""
    if process.poll() is None:
        process.kill()
    process.wait(30)


# System libraries the programs use, or whose functions gdi32 also has (msimg32), that Windows does
# not pin as known system libraries: a program that looked in its own folder first would load a
# library of one of these names planted there.
PLANTABLE_LIBRARIES = ("bcrypt.dll", "crypt32.dll", "msimg32.dll")
# Wine prefers its own copy of a library; told "n,b" for these it looks in the program's folder
# first, as Windows does (the runner's own value for the rest).
PLANTED_LIBRARY_OVERRIDES = "bcrypt,crypt32,msimg32=n,b;mscoree,mshtml="


def plant_libraries(folder):
    """tests/support/library_marker.dll copied into folder under each name of PLANTABLE_LIBRARIES.
    A load of one leaves a file of its name, as the loader spelt it, followed by ".loaded"."""
    for name in PLANTABLE_LIBRARIES:
        shutil.copy(os.path.join(SUPPORT_DIR, "library_marker.dll"), os.path.join(folder, name))
    for mark in loaded_libraries(folder):
        os.unlink(os.path.join(folder, mark))


def loaded_libraries(folder):
    """The marks that loads of the libraries plant_libraries put in folder have left there."""
    return sorted(name for name in os.listdir(folder) if name.lower().endswith(".dll.loaded"))
