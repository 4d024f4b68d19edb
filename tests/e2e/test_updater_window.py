"""The update window while an update runs: closing it, hiding it, minimising it, a second start,
and pictures of it. Each test has an X display of its own, so its pictures show only its windows."""
import os
import shutil
import time

import pytest

from winenv import wait_until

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
    with httpserver.LoopbackServer() as server:
        for name, archive in ARCHIVES.items():
            server.add_file(name, archive)
        yield server


def shot_name(name):
    return gui.shot_name("updater", name)


def slow_list(http, name, ms_per_piece):
    """A version list whose one patch arrives in 16 KiB pieces, ms_per_piece apart."""
    return version_list([(http.url("/slow/%d/%s" % (ms_per_piece, name)), md5_of(ARCHIVES[name]),
                          "<p>修复了部分线路连接不稳定的问题</p><p>优化了加速节点的选择</p>")])



def downloading(install, name="big.zip"):
    path = os.path.join(install.downfile, name)
    return lambda: os.path.exists(path) and os.path.getsize(path) > 0


def confirm_close(running, wait_s=60):
    """Presses "确定" in the open close prompt: (exit code, seconds from the press to the end). The
    program is killed when it has not ended by then."""
    try:
        gui.click(*PROMPT, *gui.PROMPT_OK)
        confirmed = time.monotonic()
        code = running.wait(wait_s)
        return code, time.monotonic() - confirmed
    finally:
        running.kill()


def test_closing_during_a_download_stops_it_and_ends_the_program_promptly(http, display):
    install = ClientInstall("closing")
    install.write_client({"a.txt": b"old a"})
    running = install.start_update(slow_list(http, "big.zip", 200), env={"DISPLAY": display})
    try:
        assert gui.find(*WINDOW, wait_ms=30000), "no update window"
        assert wait_until(downloading(install), 30), "the download did not start"
        time.sleep(1.5)
        gui.screenshot(shot_name("window_downloading"), display)
        gui.click(*WINDOW, *CLOSE_BUTTON)
        assert gui.find(*PROMPT, wait_ms=10000), "no close prompt"
        time.sleep(0.5)
        gui.screenshot(shot_name("close_prompt"), display)
    except BaseException:
        running.kill()
        raise
    code, seconds = confirm_close(running)
    assert code == 0
    assert seconds < 10
    assert install.client_files() == {"a.txt": b"old a"}
    assert os.path.getsize(os.path.join(install.downfile, "big.zip")) < len(BIG)
    assert "更新成功" not in install.log_messages()


def wait_until_unpacking_nearly_ends(folder, total, seconds_left, limit=60):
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


def close_prompt_over_an_archive_in_place(http, display, name, entries, client_files):
    """An install whose download folder already holds its one patch's archive of entries (the
    digest matches, so nothing is downloaded), its update started and the window's close prompt
    open. (install, running); the caller removes install.root, which grows large."""
    archive = make_zip(entries)
    install = ClientInstall(name)
    install.write_client(client_files)
    os.makedirs(install.downfile)
    with open(os.path.join(install.downfile, "many.zip"), "wb") as f:
        f.write(archive)
    running = install.start_update(version_list([(http.url("/many.zip"), md5_of(archive), "")]),
                                   env={"DISPLAY": display})
    try:
        assert gui.find(*WINDOW, wait_ms=30000), "no update window"
        gui.click(*WINDOW, *CLOSE_BUTTON)
        assert gui.find(*PROMPT, wait_ms=10000), "no close prompt"
    except BaseException:
        running.kill()
        shutil.rmtree(install.root, ignore_errors=True)
        raise
    return install, running


def test_closing_while_unpacking_leaves_the_client_files_as_they_were(http, display):
    # Thousands of small files take seconds to unpack.
    entries = {"d%02d/f%03d.txt" % (d, f): b"new" for d in range(40) for f in range(200)}
    before = len(http.requests)
    install, running = close_prompt_over_an_archive_in_place(http, display, "closing_unpacking", entries,
                                                             {"a.txt": b"old a"})
    try:
        # Confirmed about 2 s before the last file is out: before the replacing would begin, and well
        # within the 5 s the window gives its worker to end before ending it by force.
        seen = wait_until_unpacking_nearly_ends(install.staging, len(entries), 2)
        code, _ = confirm_close(running)
        assert seen, "unpacking not seen"
        assert code == 0
        assert http.requests[before:] == []
        assert install.client_files() == {"a.txt": b"old a"}
        assert "更新成功" not in install.log_messages()
        assert len(install.tree(install.staging)) == len(entries) + 40, "the unpacking was ended by force"
    finally:
        shutil.rmtree(install.root, ignore_errors=True)


def test_a_close_confirmed_early_in_a_long_unpacking_ends_the_program_all_the_same(http, display):
    # Far more than the 5 s the window gives its worker to end: the worker is ended by force.
    entries = {"d%02d/f%03d.txt" % (d, f): b"new" for d in range(100) for f in range(250)}
    install, running = close_prompt_over_an_archive_in_place(http, display, "closing_long_unpacking", entries,
                                                             {"a.txt": b"old a"})
    try:
        seen = wait_until(lambda: os.path.isdir(os.path.join(install.staging, "d00")), 60, step=0.05)
        code, seconds = confirm_close(running)
        assert seen, "unpacking not seen"
        assert code == 0
        assert seconds < 15, "the program did not end after its worker was ended"
        assert len(install.tree(install.staging)) < len(entries), "the unpacking was not cut short"
        assert install.client_files() == {"a.txt": b"old a"}
    finally:
        shutil.rmtree(install.root, ignore_errors=True)


def test_cancelling_the_close_prompt_lets_the_update_finish(http, display):
    install = ClientInstall("notclosing")
    running = install.start_update(slow_list(http, "big.zip", 60), env={"DISPLAY": display})
    try:
        assert gui.find(*WINDOW, wait_ms=30000)
        assert wait_until(downloading(install), 30)
        gui.click(*WINDOW, *CLOSE_BUTTON)
        assert gui.find(*PROMPT, wait_ms=10000)
        gui.click(*PROMPT, *gui.PROMPT_CANCEL)
        assert gui.gone(*PROMPT, 10000)
        code = running.wait(120)
    finally:
        running.kill()
    assert code == 0
    assert install.client_files() == {"big.bin": BIG}
    assert install.log_messages()[-1] == "更新成功"


def test_the_system_close_command_only_hides_the_window(http, display):
    install = ClientInstall("hidden")
    install.install_client_program()
    running = install.start_update(slow_list(http, "small.zip", 2000), env={"DISPLAY": display})
    try:
        assert gui.find(*WINDOW, wait_ms=30000)
        gui.post(*WINDOW, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
        assert wait_until(lambda: not gui.find(*WINDOW)["visible"], 10), "Alt+F4 did not hide the window"
        code = running.wait(120)
    finally:
        running.kill()
    assert code == 0
    assert install.client_files()["small.txt"] == b"small"
    assert wait_until(lambda: len(install.client_starts()) == 1, 20), "the client was not started after success"


@pytest.mark.parametrize("away", ["minimised", "hidden"])
def test_a_second_start_brings_the_running_window_back_and_ends(http, display, away):
    install = ClientInstall("second_" + away)
    install.write_client({"a.txt": b"old a"})
    first = install.start_update(slow_list(http, "big.zip", 300), env={"DISPLAY": display})
    try:
        assert gui.find(*WINDOW, wait_ms=30000)
        assert wait_until(downloading(install), 30)
        if away == "minimised":
            gui.click(*WINDOW, *MIN_BUTTON)
            assert wait_until(lambda: gui.find(*WINDOW)["iconic"], 10), "min_btn did not minimise"
        else:
            gui.post(*WINDOW, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
            assert wait_until(lambda: not gui.find(*WINDOW)["visible"], 10)

        other = version_list([(http.url("/small.zip"), "0" * 32, "")])
        started = time.monotonic()
        assert install.run_update(other, timeout_ms=60000, env={"DISPLAY": display}) == 0
        assert time.monotonic() - started < 30
        state = gui.find(*WINDOW)
        assert state["visible"] and not state["iconic"], state
        assert first.running(), "the first update goes on"

        gui.click(*WINDOW, *CLOSE_BUTTON)
        assert gui.find(*PROMPT, wait_ms=10000)
        gui.click(*PROMPT, *gui.PROMPT_OK)
        assert first.wait(60) == 0
    finally:
        first.kill()
    assert install.client_files() == {"a.txt": b"old a"}
    assert "/small.zip" not in http.requests, "the second start ran no update of its own"


def test_success_closes_a_close_prompt_left_open_and_the_program_ends(http, display):
    install = ClientInstall("prompt_at_success")
    install.install_client_program()
    running = install.start_update(slow_list(http, "big.zip", 30), env={"DISPLAY": display})
    try:
        assert gui.find(*WINDOW, wait_ms=30000)
        assert wait_until(downloading(install), 30)
        gui.click(*WINDOW, *CLOSE_BUTTON)
        assert gui.find(*PROMPT, wait_ms=10000), "no close prompt"
        # Nobody answers: the download finishes, the files are replaced and the client starts.
        code = running.wait(120)
    finally:
        running.kill()
    assert code == 0
    assert not gui.find(*PROMPT), "the close prompt outlived the update"
    assert install.client_files()["big.bin"] == BIG
    assert install.log_messages()[-1] == "更新成功"
    assert wait_until(lambda: len(install.client_starts()) == 1, 20), "the client was not started"


def test_a_close_confirmed_while_the_files_are_copied_lets_the_copy_finish(http, display):
    # Thousands of files: copying them over the client's folder takes several seconds.
    many = {"many/%05d.dat" % i: b"new %d" % i for i in range(6000)}
    install, running = close_prompt_over_an_archive_in_place(http, display, "closing_in_copy", many,
                                                             {"many/00000.dat": b"old"})
    first = os.path.join(install.client, "many", "00000.dat")
    try:
        seen = wait_until(lambda: open(first, "rb").read() != b"old", 120, step=0.05)
        code, seconds = confirm_close(running, 180)
        assert seen, "the copy did not start"
        assert code == 0
        files = install.client_files()
        assert sum(1 for name in many if files.get(name) == many[name]) == len(many), "the copy was cut short"
        # Otherwise this test shows nothing: the copy must have outlasted the bounded wait for a worker.
        assert seconds > 5, "the copy was too quick to show anything (%.1f s)" % seconds
    finally:
        shutil.rmtree(install.root, ignore_errors=True)
