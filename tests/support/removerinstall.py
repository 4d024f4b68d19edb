"""A fake client install in the build's wine prefix for the uninstaller's end-to-end tests: the
install folder with remover.exe, its data file remover.dat, the client's files, a shortcut, a
sentinel file outside the folder and the uninstall key, written through `wine reg`.

    install = FakeInstall("plain")                   # C:\\Program Files\\vemo plain\\remover.exe
    install.write_files({"vemo.exe": b"...", "data/a.txt": b"a"})
    install.write_list(["vemo.exe", "data"])          # remover.dat
    install.register()                                # the uninstall key names them
    first = install.start_remover()                   # from the install folder: relaunches from TEMP
    install.prompt_text_shown(display, [a, b])        # which of the texts the open prompt shows

    with NotificationArea("plain") as tray:           # the icons shown go to a stand-in, recorded
        ...
        tray.showing()                                # the windows whose icon is there now

The uninstall key is prefix-wide: tests that use it hold the CTest resource lock client_processes.
"""
import contextlib
import json
import os
import shutil
import subprocess

import winenv

ARCH = os.environ.get("VEMO_ARCH", "i686")
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\vemo"
EMULATION_KEYS = (r"HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION",
                  r"HKLM\SOFTWARE\Microsoft\Internet Explorer\MAIN\FeatureControl\FEATURE_BROWSER_EMULATION")
# The registry view the program sees by default: the 32-bit one for the 32-bit build.
PROGRAM_VIEW = "/reg:32" if ARCH == "i686" else "/reg:64"
WIZARD = ("CMainWnd", "Lurin加速器卸载向导")
PROMPT = ("CMessageBoxExWnd", "Lurin加速器卸载向导")

# Client points of main.xml (640 x 400) and of the uninstaller's prompt (335 x 255).
UNINSTALL_BUTTON = (320, 312)
DECLINE_BUTTON = (320, 358)
INSTALLER_BUTTON = (320, 358)
CLOSE_BUTTON = (620, 20)
PROMPT_OK = (107, 210)          # the left of two buttons
PROMPT_CANCEL = (227, 210)      # the right of two buttons
PROMPT_ONLY_OK = (167, 210)     # the one button of a prompt with OK only
PROMPT_CLOSE = (300, 30)        # the title row's close button

WM_USER = 0x0400
WM_CLOSE = 0x0010
WM_KEYDOWN = 0x0100
VK_ESCAPE = 0x1B
TRAY_CALLBACK = WM_USER + 1000
WM_RBUTTONDOWN = 0x0204
WM_LBUTTONUP = 0x0202


drive_c = winenv.drive_c


win = winenv.c_path


# reg's word that the key or value to query or delete is not there: an answer, not a failure.
NOT_THERE = (b"reg: Unable to find the specified registry key", b"reg: Unable to find the specified registry value")


def reg(*args, view=PROGRAM_VIEW):
    """Runs wine's reg.exe in the build's prefix; its CompletedProcess: exit code 0, or 1 with reg's
    word that what it was to query or delete is not there. reg always prints: a run that printed
    nothing (as when the prefix's server went away meanwhile), or ended otherwise, is made again
    (winenv.run_helper); AssertionError with reg's output when none answered."""
    def answered(result):
        if result.returncode == 1:
            return any(word in result.stdout for word in NOT_THERE)
        return result.returncode == 0 and result.stdout.strip() != b""
    # reg's words in English, whatever the test's locale.
    return winenv.run_helper("reg", *args, view, answered=answered, timeout=120, env={"VEMO_WINE_LANG": ""})


def reg_query(key, value, view=PROGRAM_VIEW):
    """The data of a registry value as reg.exe prints it, or None when it is not there."""
    result = reg("query", key, "/v", value, view=view)
    if result.returncode != 0:
        return None
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == value:
            return parts[2].strip()
    return None


@contextlib.contextmanager
def temp_set_to(value):
    """TEMP for the programs started meanwhile (wine takes it from HKCU\\Environment, not from
    Unix); the prefix's own value is back afterwards."""
    key = r"HKCU\Environment"
    result = reg("query", key, "/v", "TEMP")
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    found = [tuple(p[1:]) for p in (line.split(None, 2) for line in lines) if len(p) == 3 and p[0] == "TEMP"]
    assert len(found) == 1, "no one TEMP value: " + winenv.described(result)
    [(kind, data)] = found
    data = data.strip()
    reg("add", key, "/v", "TEMP", "/d", value, "/f")
    try:
        yield
    finally:
        reg("add", key, "/v", "TEMP", "/t", kind, "/d", data, "/f")


def temp_folder():
    """The prefix's TEMP (C:\\users\\<user>\\Temp); wine takes it from the prefix, not from Unix."""
    return os.path.join(drive_c(), "users", os.environ.get("USER") or "root", "Temp")


def relaunch_folders():
    temp = temp_folder()
    return {name for name in os.listdir(temp) if name.startswith("vemo-remover-")} if os.path.isdir(temp) else set()


class FakeInstall:
    def __init__(self, name, folder_name=None):
        self.name = name
        self.parent = os.path.join(drive_c(), "Program Files")
        self.folder = os.path.join(self.parent, folder_name or ("vemo " + name))
        self.sentinel = os.path.join(self.parent, "sentinel-%s.txt" % name)
        self.shortcut = os.path.join(drive_c(), "users", "Public", "Desktop", "Lurin加速器 %s.lnk" % name)
        self.record = os.path.join(self.parent, "client-starts-%s.txt" % name)
        self.opened = os.path.join(self.parent, "opened-%s.txt" % name)
        for path in (self.folder,):
            shutil.rmtree(path, ignore_errors=True)
        for path in (self.sentinel, self.shortcut, self.record, self.opened):
            if os.path.exists(path):
                os.unlink(path)
        os.makedirs(self.folder)
        os.makedirs(os.path.dirname(self.shortcut), exist_ok=True)
        shutil.copy(os.path.join(winenv.DIST_DIR, "remover.exe"), self.folder)
        with open(self.sentinel, "wb") as f:
            f.write(b"outside the install folder")
        with open(self.shortcut, "wb") as f:
            f.write(b"a shortcut")
        self.copies_before = relaunch_folders()
        self.listed = []
        # The windows of remover.exe, wherever it runs from, and no other test's.
        import gui
        gui.owner = "\\remover.exe"

    @property
    def remover(self):
        return win(os.path.join(self.folder, "remover.exe"))

    def write_files(self, files):
        winenv.write_files(self.folder, files)

    def install_client_program(self):
        shutil.copy(os.path.join(winenv.SUPPORT_DIR, "client_standin.exe"), os.path.join(self.folder, "vemo.exe"))

    def write_list(self, names):
        """remover.dat: a JSON array of {"name": ...} objects (names as given: str or any JSON value)."""
        self.write_data(json.dumps([{"name": name} for name in names], ensure_ascii=False).encode("utf-8"))
        self.listed = list(names)

    def write_data(self, data):
        with open(os.path.join(self.folder, "remover.dat"), "wb") as f:
            f.write(data)
        self.listed = []

    def own_files_listed(self):
        """The paths of the install folder's own remover.exe and remover.dat, as far as the last list
        written by write_list names them: the uninstall deletes them last, after the key."""
        return [os.path.join(self.folder, name) for name in self.listed if name in ("remover.exe", "remover.dat")]

    def register(self, uninstall_string=None, shortcut=True, view=PROGRAM_VIEW):
        reg("delete", UNINSTALL_KEY, "/f", view=view)
        value = uninstall_string if uninstall_string is not None else self.remover
        reg("add", UNINSTALL_KEY, "/v", "UninstallString", "/d", value, "/f", view=view)
        if shortcut:
            reg("add", UNINSTALL_KEY, "/v", "DisplayShortcut", "/d", win(self.shortcut), "/f", view=view)

    def key_present(self, view=PROGRAM_VIEW):
        return reg("query", UNINSTALL_KEY, view=view).returncode == 0

    def files(self):
        """Relative names of every file and folder left in the install folder."""
        return winenv.tree(self.folder)

    def log_messages(self):
        path = os.path.join(self.folder, "log2.log")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            data = f.read()
        assert data[:2] == b"\xff\xfe"
        return [line[21:] for line in data[2:].decode("utf-16-le").split("\r\n")[:-1]]

    def new_copies(self):
        """The folders below TEMP that a relaunch made since this install was set up."""
        return relaunch_folders() - self.copies_before

    def environment(self, display=None):
        # The Chinese locale, as on the users' machines: the system's own texts (the icon's menu) are
        # then drawn in a font that has Chinese characters.
        env = dict(os.environ, VEMO_CLIENT_RECORD=win(self.record), VEMO_CLIENT_LIFETIME_MS="600000",
                   VEMO_ECHO_FILE=win(self.opened), VEMO_ECHO_APPEND="1", VEMO_WINE_LANG="zh_CN.UTF-8")
        if display:
            env["DISPLAY"] = display
        return env

    def start_client(self, display=None):
        """The installed client stand-in, running."""
        return subprocess.Popen([winenv.WINE_RUN, os.path.join(self.folder, "vemo.exe")],
                                env=self.environment(display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_remover(self, display=None, path=None):
        """remover.exe started as the user starts it (from the install folder, or from path)."""
        return subprocess.Popen([winenv.WINE_RUN, path or os.path.join(self.folder, "remover.exe")],
                                env=self.environment(display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def opened_addresses(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened, encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip()]

    def clean_up(self):
        reg("delete", UNINSTALL_KEY, "/f")
        for copy in self.new_copies():
            shutil.rmtree(os.path.join(temp_folder(), copy), ignore_errors=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        for path in (self.sentinel, self.shortcut, self.record, self.opened):
            if os.path.exists(path):
                os.unlink(path)


class NotificationArea:
    """The stand-in notification area (tray_standin.exe) running in the prefix: the icons programs
    show while it runs are recorded, not shown. A context manager; each call as (command, window,
    whether the window still existed): ("add", 65634, True), ("delete", 65634, False)."""

    def __init__(self, name):
        self.record = os.path.join(drive_c(), "tray-calls-%s.txt" % name)
        self.process = None

    def __enter__(self):
        if os.path.exists(self.record):
            os.unlink(self.record)
        self.process = subprocess.Popen([winenv.WINE_RUN, os.path.join(winenv.SUPPORT_DIR, "tray_standin.exe"),
                                         win(self.record), "600000"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not winenv.wait_until(self._windows_seen, 120):
            how = "it still runs" if self.running() else "it ended with %d" % self.process.returncode
            self.__exit__(None, None, None)
            raise RuntimeError("the stand-in notification area did not come up (%s)" % how)
        if not self._first():
            problem = self.state()
            self.__exit__(None, None, None)
            raise RuntimeError("the stand-in notification area is not the one the shell finds: " + problem)
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            winenv.run(os.path.join(winenv.SUPPORT_DIR, "gui_driver.exe"), "post", "Shell_TrayWnd", "-",
                       str(WM_CLOSE), "0", "0", env={"VEMO_GUI_OWNER": "\\tray_standin.exe"})
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        if os.path.exists(self.record):
            os.unlink(self.record)
        return False

    def running(self):
        return self.process.poll() is None

    def _lines(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as f:
            return [line.strip() for line in f if line.endswith("\n")]

    def _rests(self, word):
        """What follows word in each line that begins with it."""
        return [(line.split(None, 1) + [""])[1] for line in self._lines() if line.split(None, 1)[:1] == [word]]

    def _window(self):
        """The stand-in's own window."""
        return int(self._rests("ready")[0]) if self._rests("ready") else None

    def _windows_seen(self):
        """Each list of the windows of the class the stand-in saw on its desktop, in the order the
        shell goes through them, as (window, process id, program file); the latest last."""
        return [[(int(window), int(process), program)
                 for window, process, program in (entry.split(":", 2) for entry in rest.split("/") if entry)]
                for rest in self._rests("windows")]

    def _first(self):
        seen = self._windows_seen()
        return bool(seen) and bool(seen[-1]) and seen[-1][0][0] == self._window()

    def state(self):
        """Whether the stand-in still runs and the shell finds it first, for a failure's message;
        when not, which window the shell finds first, or that the desktop's own notification area
        went away (the desktop was closed under the stand-in), with the windows it saw."""
        if not self.running():
            return "the stand-in has ended"
        seen = self._windows_seen()
        latest = seen[-1] if seen else []

        def named(area):
            return "window %#x of %s (process %d)" % (area[0], area[2], area[1])

        history = "; windows of the class it saw, first found first: %s" % " then ".join(
            "[%s]" % ", ".join(named(area) for area in windows) for windows in seen)
        if not self._first():
            return "the stand-in still runs, but the shell finds %s first%s" % (
                named(latest[0]) if latest else "no window of the class", history)
        gone = [area for windows in seen for area in windows
                if area[2].lower() == "explorer.exe" and area not in latest]
        if gone:
            return ("the stand-in still runs, but the desktop's own notification area (%s) went away: its desktop "
                    "was closed, and programs started since are on a new one%s" % (named(gone[0]), history))
        return "the stand-in still runs and is the one the shell finds"

    def calls(self):
        return [(command, int(window), state == "alive")
                for command, window, state in (line.split() for line in self._lines()
                                               if line.split(None, 1)[0] not in ("ready", "windows"))]

    def showing(self):
        """The windows whose icon is in the notification area now."""
        windows = set()
        for command, window, _ in self.calls():
            if command == "add":
                windows.add(window)
            elif command == "delete":
                windows.discard(window)
        return windows
