"""Running the build's Windows programs under wine, for the end-to-end tests."""
import os
import subprocess
import tempfile

BUILD_DIR = os.environ.get("VEMO_BUILD_DIR", "")
WINE_RUN = os.environ.get("VEMO_WINE_RUN", "")
SUPPORT_DIR = os.environ.get("VEMO_SUPPORT_DIR", "")
DEMO_DIR = os.environ.get("VEMO_DEMO_DIR", "")
DIST_DIR = os.environ.get("VEMO_DIST_DIR", "")


def windows_path(unix_path):
    """The path under wine's Z: drive, which maps the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def run(program, *args, timeout=180, env=None, **kwargs):
    """Runs a Windows program with wine's own command-line rebuilding; returns CompletedProcess
    with its stdout and stderr as bytes."""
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


def run_exact(command_line, timeout_ms=60000, env=None):
    """Starts a program with exactly command_line (program name first); returns its exit code."""
    with tempfile.NamedTemporaryFile("wb", suffix=".cmd", delete=False) as f:
        f.write(command_line.encode("utf-8"))
        path = f.name
    try:
        launcher = os.path.join(SUPPORT_DIR, "launch_exact.exe")
        result = run(launcher, windows_path(path), str(timeout_ms), timeout=timeout_ms / 1000 + 30, env=env)
        return result.returncode
    finally:
        os.unlink(path)


def wait_until(condition, seconds, step=0.1):
    """True as soon as condition() holds, checking every step seconds for at most seconds."""
    import time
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
    return "C:\\" + os.path.relpath(unix_path, drive_c()).replace("/", "\\")


def tree(top):
    """Every file and folder below top, as relative names with "/"."""
    names = set()
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            names.add(os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/"))
    return names


def write_files(folder, files):
    """Writes {name: bytes} below folder; names use "/" and may name subfolders."""
    for name, content in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
