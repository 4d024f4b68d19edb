"""The update window while an update runs: closing it, hiding it, minimising it, a second start,
and pictures of it. Each test has an X display of its own, so its pictures show only its windows."""
import contextlib
import os
import shutil
import time

import pytest

import winenv
from winenv import wait_until

import clientinstall
import gui
import httpserver
from clientinstall import ClientInstall, make_zip, md5_of, version_list

WINDOW = ("CMainWnd", "更新窗口")
PROMPT = ("CMessageBoxExWnd", "更新提示")
# Client points of the title row's buttons in MainWnd.xml (440 pixels wide).
CLOSE_BUTTON = (420, 20)
MIN_BUTTON = (394, 20)
BIG = os.urandom(2 * 1024 * 1024)
ARCHIVES = {"big.zip": make_zip({"big.bin": BIG}), "small.zip": make_zip({"small.txt": b"small"})}


@pytest.fixture(scope="module")
def http():
    # A held download gives up waiting for its release only after ten minutes.
    with httpserver.LoopbackServer(stall_limit=600) as server:
        for name, archive in ARCHIVES.items():
            server.add_file(name, archive)
        yield server


def shot_name(name):
    return gui.shot_name("updater", name)


NOTES = "<p>修复了部分线路连接不稳定的问题</p><p>优化了加速节点的选择</p>"


def held_list(http, name, key):
    """A version list whose one patch downloads all but its last bytes, a byte every half second
    (the download moves, so no watchdog fires), and ends once http.release(key) is called: the
    update cannot end before the test is ready for it."""
    return version_list([(http.url("/held/%s/%s" % (key, name)), md5_of(ARCHIVES[name]), NOTES)])


def window_shown(install, running):
    """Waits for the update window; AssertionError with how update.exe is doing, what the launcher
    printed, the windows shown, the log and the install's files when none appears."""
    if gui.find(*WINDOW, wait_ms=180000):
        return
    raise AssertionError("no update window: update.exe %s, the launcher printed %r; windows: %r; %s" % (
        winenv.process_state(running.process), running.output(), gui.visible_windows(), install.state()))


def open_close_prompt():
    """Clicks the window's close button until the close prompt shows (a click can come before the
    window heeds clicks)."""
    assert gui.click_until_found(WINDOW, CLOSE_BUTTON, PROMPT), "no close prompt"



def downloading(install, name="big.zip"):
    return lambda: clientinstall.downloading(install.downfile, name)


def confirm_close(running, wait_s=180):
    """Presses "确定" in the open close prompt until it has gone: (exit code, seconds from then to
    the end). The program is killed when it has not ended by then."""
    try:
        assert gui.click_until_gone(PROMPT, gui.PROMPT_OK), "the close prompt stays"
        confirmed = time.monotonic()
        code = running.wait(wait_s)
        return code, time.monotonic() - confirmed
    finally:
        running.kill()


def confirm_close_when(running, armed, ready, wait_s=180):
    """Fires the armed press of "确定" in the close prompt as soon as ready() holds (or it has had
    wait_s to): (whether ready() held, exit code, seconds from the press to the end). The program
    is killed when it has not ended wait_s after the press."""
    try:
        seen = ready()
        pressed = armed.fire()
        assert armed.clicked(), "the close prompt was not there to press"
        code = running.wait(wait_s)
        return seen, code, time.monotonic() - pressed
    finally:
        running.kill()


def test_closing_during_a_download_stops_it_and_ends_the_program_promptly(http, display):
    install = ClientInstall("closing")
    install.write_client({"a.txt": b"old a"})
    running = install.start_update(held_list(http, "big.zip", "closing"), env={"DISPLAY": display})
    try:
        window_shown(install, running)
        assert wait_until(downloading(install), 60), "the download did not start"
        time.sleep(1.5)
        gui.screenshot(shot_name("window_downloading"), display)
        open_close_prompt()
        time.sleep(0.5)
        gui.screenshot(shot_name("close_prompt"), display)
    except BaseException:
        running.kill()
        raise
    code, seconds = confirm_close(running)
    assert code == 0
    assert seconds < 30, "the program did not end promptly after the close was confirmed"
    assert install.client_files() == {"a.txt": b"old a"}
    assert os.path.getsize(os.path.join(install.downfile, "big.zip")) < len(BIG)
    assert "更新成功" not in install.log_messages()


def wait_until_unpacking_nearly_ends(folder, total, seconds_left, limit=300):
    """True once files arrive in folder at a pace that brings them to total within seconds_left."""
    first = None
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        now, unpacked = time.monotonic(), sum(len(files) for _, _, files in os.walk(folder))
        if unpacked >= total:
            return False
        if not first and unpacked:
            first = (now, unpacked)
        elif first and now - first[0] >= 0.5 and unpacked > first[1]:
            pace = (unpacked - first[1]) / (now - first[0])
            if (total - unpacked) / pace <= seconds_left:
                return True
        time.sleep(0.05)
    return False


@contextlib.contextmanager
def close_prompt_over_an_archive_in_place(http, display, name, entries, client_files):
    """An install whose update has two patches: small.zip, held on the server until the window's
    close prompt is open, and then an archive of entries already in the download folder (the digest
    matches, so it is not downloaded), which is unpacked with the prompt open. Yields (install,
    running, press): press is the prompt's "确定" armed beforehand (gui.armed_click), so that it
    lands the moment the test fires it, not a program start later. The staging folder ends up with
    entries and small.txt; install.root, which grows large, is removed afterwards."""
    archive = make_zip(entries)
    install = ClientInstall(name)
    install.write_client(client_files)
    os.makedirs(install.downfile)
    with open(os.path.join(install.downfile, "many.zip"), "wb") as f:
        f.write(archive)
    patches = [(http.url("/held/%s/small.zip" % name), md5_of(ARCHIVES["small.zip"]), ""),
               (http.url("/many.zip"), md5_of(archive), "")]
    running = install.start_update(version_list(patches), env={"DISPLAY": display})
    try:
        window_shown(install, running)
        open_close_prompt()
        with gui.armed_click(*PROMPT, *gui.PROMPT_OK) as press:
            http.release(name)
            yield install, running, press
    finally:
        running.kill()
        shutil.rmtree(install.root, ignore_errors=True)


def test_closing_while_unpacking_leaves_the_client_files_as_they_were(http, display):
    # Thousands of small files take seconds to unpack.
    entries = {"d%02d/f%03d.txt" % (d, f): b"new" for d in range(40) for f in range(200)}
    before = len(http.requests)
    with close_prompt_over_an_archive_in_place(http, display, "closing_unpacking", entries,
                                               {"a.txt": b"old a"}) as (install, running, press):
        # Confirmed about 2 s before the last file is out: before the replacing would begin, and well
        # within the 5 s the window gives its worker to end before ending it by force.
        seen, code, _ = confirm_close_when(
            running, press, lambda: wait_until_unpacking_nearly_ends(install.staging, len(entries) + 1, 2))
        assert seen, "unpacking not seen"
        assert code == 0
        assert "/many.zip" not in http.requests[before:]
        assert install.client_files() == {"a.txt": b"old a"}
        assert "更新成功" not in install.log_messages()
        assert len(install.tree(install.staging)) == len(entries) + 40 + 1, "the unpacking was ended by force"


def test_a_close_confirmed_early_in_a_long_unpacking_ends_the_program_all_the_same(http, display):
    # Far more than the 5 s the window gives its worker to end: the worker is ended by force.
    entries = {"d%02d/f%03d.txt" % (d, f): b"new" for d in range(100) for f in range(250)}
    with close_prompt_over_an_archive_in_place(http, display, "closing_long_unpacking", entries,
                                               {"a.txt": b"old a"}) as (install, running, press):
        seen, code, seconds = confirm_close_when(
            running, press,
            lambda: wait_until(lambda: os.path.isdir(os.path.join(install.staging, "d00")), 120, step=0.05))
        assert seen, "unpacking not seen"
        assert code == 0
        assert seconds < 30, "the program did not end after its worker was ended"
        assert len(install.tree(install.staging)) < len(entries), "the unpacking was not cut short"
        assert install.client_files() == {"a.txt": b"old a"}


def test_cancelling_the_close_prompt_lets_the_update_finish(http, display):
    install = ClientInstall("notclosing")
    running = install.start_update(held_list(http, "big.zip", "notclosing"), env={"DISPLAY": display})
    try:
        window_shown(install, running)
        assert wait_until(downloading(install), 60)
        open_close_prompt()
        assert gui.click_until_gone(PROMPT, gui.PROMPT_CANCEL), "the close prompt stays"
        http.release("notclosing")
        code = running.wait(300)
    finally:
        running.kill()
    assert code == 0
    assert install.client_files() == {"big.bin": BIG}
    assert install.log_messages()[-1] == "更新成功"


def test_the_system_close_command_only_hides_the_window(http, display):
    install = ClientInstall("hidden")
    install.install_client_program()
    running = install.start_update(held_list(http, "small.zip", "hidden"), env={"DISPLAY": display})
    try:
        window_shown(install, running)
        gui.post(*WINDOW, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
        assert wait_until(lambda: not gui.find(*WINDOW)["visible"], 60), "Alt+F4 did not hide the window"
        http.release("hidden")
        code = running.wait(300)
    finally:
        running.kill()
    assert code == 0
    assert install.client_files()["small.txt"] == b"small"
    assert wait_until(lambda: len(install.client_starts()) == 1, 60), "the client was not started after success"


@pytest.mark.parametrize("away", ["minimised", "hidden"])
def test_a_second_start_brings_the_running_window_back_and_ends(http, display, away):
    install = ClientInstall("second_" + away)
    install.write_client({"a.txt": b"old a"})
    first = install.start_update(held_list(http, "big.zip", "second_" + away), env={"DISPLAY": display})
    try:
        window_shown(install, first)
        assert wait_until(downloading(install), 60)
        if away == "minimised":
            assert gui.click_until(WINDOW, MIN_BUTTON, lambda: gui.find(*WINDOW)["iconic"]), "min_btn did not minimise"
        else:
            gui.post(*WINDOW, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
            assert wait_until(lambda: not gui.find(*WINDOW)["visible"], 60)

        other = version_list([(http.url("/small.zip"), "0" * 32, "")])
        started = time.monotonic()
        assert install.run_update(other, timeout_ms=60000, env={"DISPLAY": display}) == 0
        assert time.monotonic() - started < 55, "the second start waited"
        state = gui.find(*WINDOW)
        assert state["visible"] and not state["iconic"], state
        assert first.running(), "the first update goes on"

        open_close_prompt()
        assert gui.click_until_gone(PROMPT, gui.PROMPT_OK), "the close prompt stays"
        assert first.wait(180) == 0
    finally:
        first.kill()
    assert install.client_files() == {"a.txt": b"old a"}
    assert "/small.zip" not in http.requests, "the second start ran no update of its own"


def test_success_closes_a_close_prompt_left_open_and_the_program_ends(http, display):
    install = ClientInstall("prompt_at_success")
    install.install_client_program()
    running = install.start_update(held_list(http, "big.zip", "prompt_at_success"), env={"DISPLAY": display})
    try:
        window_shown(install, running)
        assert wait_until(downloading(install), 60)
        open_close_prompt()
        # Nobody answers: the download finishes, the files are replaced and the client starts.
        http.release("prompt_at_success")
        code = running.wait(300)
    finally:
        running.kill()
    assert code == 0
    assert not gui.find(*PROMPT), "the close prompt outlived the update"
    assert install.client_files()["big.bin"] == BIG
    assert install.log_messages()[-1] == "更新成功"
    assert wait_until(lambda: len(install.client_starts()) == 1, 60), "the client was not started"


def test_a_close_confirmed_while_the_files_are_copied_lets_the_copy_finish(http, display):
    # Thousands of files: copying them over the client's folder takes several seconds.
    many = {"many/%05d.dat" % i: b"new %d" % i for i in range(6000)}
    with close_prompt_over_an_archive_in_place(http, display, "closing_in_copy", many,
                                               {"many/00000.dat": b"old"}) as (install, running, press):
        first = os.path.join(install.client, "many", "00000.dat")
        seen, code, seconds = confirm_close_when(
            running, press, lambda: wait_until(lambda: open(first, "rb").read() != b"old", 300, step=0.05))
        assert seen, "the copy did not start"
        assert code == 0
        files = install.client_files()
        assert sum(1 for name in many if files.get(name) == many[name]) == len(many), "the copy was cut short"
        # Otherwise this test shows nothing: the copy must have outlasted the bounded wait for a worker.
        assert seconds > 5, "the copy was too quick to show anything (%.1f s)" % seconds


def test_an_update_closed_after_its_first_patch_leaves_nothing_for_a_later_update_of_another_list(http, display):
    install = ClientInstall("interrupted")
    install.write_client({"a.txt": b"old a"})
    first = {"a.txt": b"a of the first patch", "new/p1.txt": b"p1"}
    archives = {name: make_zip(files) for name, files in (("p1.zip", first), ("p2.zip", {"new/p2.txt": BIG}),
                                                         ("p4.zip", {"new/p4.txt": b"p4"}))}
    for name, archive in archives.items():
        http.add_file("interrupted/" + name, archive)
    stalls = len(http.stalled_at)
    # The first patch comes whole; the second stops after its first bytes.
    running = install.start_update(version_list([
        (http.url("/interrupted/p1.zip"), md5_of(archives["p1.zip"]), ""),
        (http.url("/stall/1024/interrupted/p2.zip"), md5_of(archives["p2.zip"]), "")]), env={"DISPLAY": display})
    try:
        window_shown(install, running)
        staged = {os.path.join(install.staging, *name.split("/")): data for name, data in first.items()}
        assert wait_until(lambda: len(http.stalled_at) > stalls and all(
            os.path.isfile(path) and open(path, "rb").read() == data for path, data in staged.items()), 180), \
            "the first patch was not unpacked before the second download stopped: " + install.state()
        open_close_prompt()
    except BaseException:
        running.kill()
        raise
    code, _ = confirm_close(running)
    assert code == 0 and "更新成功" not in install.log_messages(), install.state()

    install.update_to_success(version_list([(http.url("/interrupted/p4.zip"), md5_of(archives["p4.zip"]), "")]),
                              env={"DISPLAY": display})

    assert install.client_files() == {"a.txt": b"old a", "new/p4.txt": b"p4"}, install.state()
    assert not os.path.exists(install.downfile), install.state()
