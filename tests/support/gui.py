"""The programs' windows seen and clicked from the end-to-end tests, through gui_driver.exe in the
build's prefix, and screenshots of the test's X display.

    state = gui.find("CMainWnd", "更新窗口", wait_ms=20000)    # None when not found
    gui.click("CMessageBoxExWnd", "更新提示", *gui.PROMPT_OK)  # a press and release at a client point
    gui.click_until_gone(("CMessageBoxExWnd", "更新提示"), gui.PROMPT_OK)  # pressed again while it stays
    with gui.armed_click("CMessageBoxExWnd", "更新提示", *gui.PROMPT_OK) as press:
        ...; press.fire()                                     # the press lands within milliseconds
    with gui.private_display() as display:                    # an Xvfb of this test alone
        ...                                                   # run the program with DISPLAY=display
        gui.screenshot("updater_download", display)           # $VEMO_BUILD_DIR/screenshots/updater_download.png
        gui.prompt_text(display, ["下载失败...", "更新失败..."])  # which of them the prompt says, or None
"""
import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import time

import winenv

DRIVER = os.path.join(winenv.SUPPORT_DIR, "gui_driver.exe")
PREVIEW = os.path.join(winenv.SUPPORT_DIR, "prompt_preview.exe")

# The program whose windows the driver looks at: the end of its path ("C:\\Games\\x\\update.exe",
# "remover.exe"). Windows of other programs in the prefix (other tests' prompts) are never found.
owner = None

# The prompt window (290 x 190 in the updater): its buttons' centres in client coordinates.
PROMPT_OK = (85, 145)        # "ok_btn": the left button
PROMPT_CANCEL = (205, 145)   # "cancel_btn": the right button
PROMPT_CLOSE = (270, 20)     # the title row's close button
# Each program's prompt: its window text and its message area below the title row and above the
# buttons (left, top, width, height in client coordinates).
PROMPT_VARIANTS = {
    "updater": ("更新提示", (15, 40, 260, 90)),
    "uninstaller": ("Lurin加速器卸载向导", (25, 50, 285, 145)),
}

WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
SC_MINIMIZE = 0xF020


def _owner_env():
    return {"VEMO_GUI_OWNER": owner} if owner else {}


def _driver(*args, timeout=120):
    return winenv.run(DRIVER, *args, timeout=timeout, env=_owner_env())


def _printed(result):
    return result.stdout.decode("utf-8", "replace").strip()


def find(window_class, title, wait_ms=0):
    """The window's state (dict: visible, iconic, enabled, left, top, width, height, ...) or None. The
    driver always prints what it found: a run that printed nothing is made again."""
    result = winenv.run_helper(DRIVER, "find", window_class, title, str(wait_ms), timeout=wait_ms / 1000 + 60,
                               env=_owner_env(), answered=lambda run: run.returncode in (0, 1) and _printed(run))
    return json.loads(_printed(result).splitlines()[-1]) if result.returncode == 0 else None


def gone(window_class, title, wait_ms):
    """True once no such window exists (waiting up to wait_ms)."""
    return _driver("gone", window_class, title, str(wait_ms), timeout=wait_ms / 1000 + 60).returncode == 0


def _click(window_class, title, x, y):
    return _driver("click", window_class, title, str(x), str(y))


def click(window_class, title, x, y):
    result = _click(window_class, title, x, y)
    assert result.returncode == 0, "no window %s %r to click: %s" % (window_class, title, winenv.described(result))


def click_until_found(window, point, target, limit_s=180, per_click_ms=30000):
    """Clicks point of window (class, title) until the target window (class, title) shows, as a
    user clicks again when nothing happened, for at most limit_s; the target's state, or None."""
    deadline = time.monotonic() + limit_s
    while True:
        click(*window, *point)
        state = find(*target, wait_ms=per_click_ms)
        if state or time.monotonic() >= deadline:
            return state


def click_until(window, point, done, limit_s=180, per_click_s=30):
    """Clicks point of window (class, title) until done() holds, as a user clicks again when
    nothing happened: done() is awaited for per_click_s after each click, for at most limit_s in
    all. True once done() holds."""
    deadline = time.monotonic() + limit_s
    while True:
        click(*window, *point)
        if winenv.wait_until(done, per_click_s, step=0.2):
            return True
        if time.monotonic() >= deadline:
            return False


def click_until_gone(window, point, limit_s=180, per_click_ms=30000):
    """Clicks point of window (class, title) until that window is gone, for at most limit_s; True
    once it is gone (also when it went by itself meanwhile)."""
    deadline = time.monotonic() + limit_s
    while _click(*window, *point).returncode == 0:
        if gone(*window, per_click_ms):
            return True
        if time.monotonic() >= deadline:
            return False
    return gone(*window, 0)


class _ArmedClick:
    def __init__(self, signal, process):
        self._signal = signal
        self._process = process

    def fire(self):
        """Signals the click; time.monotonic() at the signal."""
        open(self._signal, "wb").close()
        return time.monotonic()

    def clicked(self):
        """True once the driver has made the click (waiting for it up to a minute)."""
        try:
            return self._process.wait(60) == 0
        except subprocess.TimeoutExpired:
            return False


def post_until_gone(window, message, wparam=0, lparam=0, limit_s=180, per_post_ms=30000):
    """Posts message to window (class, title) until that window is gone, for at most limit_s; True
    once it is gone."""
    deadline = time.monotonic() + limit_s
    while _driver("post", *window, str(message), str(wparam), str(lparam)).returncode == 0:
        if gone(*window, per_post_ms):
            return True
        if time.monotonic() >= deadline:
            return False
    return gone(*window, 0)


@contextlib.contextmanager
def armed_click(window_class, title, x, y, limit_s=300):
    """A click at a client point of a window made the moment the caller fires it: the driver is
    started and waits beforehand, so the click lands within milliseconds of fire() rather than
    after a program start. Yields an object with fire() and clicked(); a click never fired is
    never made."""
    folder = tempfile.mkdtemp(prefix="vemo-click-")
    signal = os.path.join(folder, "go")
    errors = tempfile.TemporaryFile()
    process = subprocess.Popen([winenv.WINE_RUN, DRIVER, "armed-click", winenv.windows_path(signal), window_class,
                                title, str(x), str(y), str(int(limit_s * 1000))],
                               env=dict(os.environ, **_owner_env()), stdout=subprocess.PIPE, stderr=errors)
    try:
        armed = process.stdout.readline()
        if armed.strip() != b"armed":
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                pass
            errors.seek(0)
            raise AssertionError("the click driver did not start: " + winenv.described(
                subprocess.CompletedProcess(process.args, process.returncode, armed, errors.read())))
        yield _ArmedClick(signal, process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(10)
        process.stdout.close()
        errors.close()
        shutil.rmtree(folder, ignore_errors=True)


def post(window_class, title, message, wparam=0, lparam=0):
    result = _driver("post", window_class, title, str(message), str(wparam), str(lparam))
    assert result.returncode == 0, "no window %s %r to post to: %s" % (window_class, title, winenv.described(result))


def watch_exit(window_class, title, wait_ms):
    """Watches the process of a window (waiting for the window up to wait_ms) and returns, once the
    process is held, a function that waits for it to end and gives its exit code (None when the
    window was not found or the process did not end in time)."""
    process = subprocess.Popen([winenv.WINE_RUN, DRIVER, "watch", window_class, title, str(wait_ms)],
                               env=dict(os.environ, **_owner_env()), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    watching = process.stdout.readline()

    def exit_code():
        out, _ = process.communicate(timeout=wait_ms / 1000 + 60)
        lines = out.decode("utf-8", "replace").strip().splitlines()
        if not watching or process.returncode != 0 or not lines:
            return None
        code = json.loads(lines[-1])["exit_code"]
        return None if code == -1 else code
    return exit_code


def visible_windows():
    return [json.loads(line) for line in _printed(_driver("list")).splitlines() if line.strip()]


@contextlib.contextmanager
def private_display(size="1280x1024x24"):
    """An X display of this test alone ("DISPLAY" value), so its screenshots show only its windows."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        while not number.endswith(b"\n"):
            piece = os.read(read_end, 16)
            if not piece:
                raise RuntimeError("Xvfb did not start")
            number += piece
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        server.terminate()
        server.wait(10)


def shot_name(program, name):
    """A screenshot's name: the program's, the scene's and the build's architecture."""
    return "%s_%s_%s" % (program, name, os.environ.get("VEMO_ARCH", "build"))


def screenshot(name, display):
    """Saves the whole X display as $VEMO_BUILD_DIR/screenshots/<name>.png; its path."""
    folder = os.path.join(winenv.BUILD_DIR, "screenshots")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".png")
    env = dict(os.environ, DISPLAY=display)
    winenv.checked(subprocess.run(["import", "-window", "root", path], timeout=60, env=env, capture_output=True))
    return path


def _message_area(display, title, area):
    """The message area of the open prompt titled title (of owner) on display, 3 bytes a pixel,
    once it is painted: not of one colour, and two grabs in a row agree (at most 15 s)."""
    state = find("CMessageBoxExWnd", title, wait_ms=90000)
    assert state, "no prompt of %s" % owner
    left, top, width, height = area
    crop = "%dx%d+%d+%d" % (width, height, state["left"] + left, state["top"] + top)

    def grab():
        return winenv.checked(subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "-depth", "8",
                                              "rgb:-"], timeout=60, env=dict(os.environ, DISPLAY=display),
                                             capture_output=True)).stdout

    def settled(pixels, previous):
        return pixels == previous and pixels != pixels[:3] * (len(pixels) // 3)

    pixels, previous, deadline = grab(), None, time.monotonic() + 90
    while not settled(pixels, previous) and time.monotonic() < deadline:
        time.sleep(0.3)
        pixels, previous = grab(), pixels
    assert settled(pixels, previous), "the prompt of %s was not painted to the end" % owner
    return pixels


def prompt_text(display, texts, variant="updater", env=None):
    """Which of texts the open prompt of owner (the updater's or the uninstaller's, variant) shows on
    display; None when it shows none of them, or when two of them look alike. The kit draws the text
    itself, so the window holds no text to read back: the prompt's message area is compared with the
    same prompt drawn with each text by prompt_preview.exe on that display, in the locale of env
    (default: this process's environment), at the screen's top left away from the prompt itself."""
    global owner
    title, area = PROMPT_VARIANTS[variant]
    shown = _message_area(display, title, area)
    program, owner = owner, "\\prompt_preview.exe"
    drawn = {}
    try:
        for text in texts:
            preview = subprocess.Popen([winenv.WINE_RUN, PREVIEW, variant, "600000", text],
                                       env=dict(env or os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                drawn[text] = _message_area(display, title, area)
                post("CMessageBoxExWnd", title, WM_CLOSE)
                preview.wait(60)
            finally:
                if preview.poll() is None:
                    preview.kill()
                    preview.wait(10)
    finally:
        owner = program
    if len(set(drawn.values())) != len(texts):
        return None
    return next((text for text, pixels in drawn.items() if pixels == shown), None)
