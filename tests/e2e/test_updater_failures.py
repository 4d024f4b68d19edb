"""update.exe when an update cannot be done: the failure prompt, exit code 0, the log's lines, and
what is left of the client, the download folder and everything around them."""
import contextlib
import os
import pathlib
import shutil
import subprocess
import time

import pytest

import gui
import httpserver
import winenv
from clientinstall import RECORD, TEMPORARY_NAME, ClientInstall, finish_at_prompt, make_zip, md5_of, version_list

WINDOW_CREATED = "更新窗口创建完成"
START = ["准备更新", WINDOW_CREATED, "主程序所在文件夹:Client"]
DOWNLOAD_FAILED = "下载失败,请去官网下载最新客户端！"
UPDATE_FAILED = "更新失败,请去官网下载最新客户端！"
MB = 1024 * 1024


@pytest.fixture(scope="module")
def http():
    with httpserver.LoopbackServer() as server:
        yield server


def shot_name(name):
    return gui.shot_name("updater", name)


def answer_failure_prompt(running, display, button, shot):
    """The updater's failure prompt photographed, which failure text it shows, then button pressed:
    (text, exit code)."""
    try:
        if not gui.find("CMessageBoxExWnd", "更新提示", wait_ms=300000):
            raise AssertionError("no prompt appeared (the updater %s; the launcher printed %r; its windows: %r)" % (
                "still runs" if running.running() else "has ended", running.output(), gui.visible_windows()))
        time.sleep(0.5)  # painted
        # Before the comparison, whose previews cover the update window for a while.
        gui.screenshot(shot_name(shot), display)
        shown = gui.prompt_text(display, [DOWNLOAD_FAILED, UPDATE_FAILED])
        return shown, finish_at_prompt(running, button)
    finally:
        running.kill()


def test_a_digest_that_never_matches_fails_after_two_downloads_and_keeps_everything(http, display):
    install = ClientInstall("md5")
    install.write_client({"a.txt": b"old a"})
    patch = make_zip({"a.txt": b"new a"})
    http.add_file("md5/p.zip", patch)
    url = http.url("/md5/p.zip")
    before = len(http.requests)

    running = install.start_update(version_list([(url, md5_of(patch).upper(), "")]), env={"DISPLAY": display})
    shown, code = answer_failure_prompt(running, display, gui.PROMPT_OK, "download_failed_prompt")

    assert code == 0
    assert shown == DOWNLOAD_FAILED
    assert http.requests[before:] == ["/md5/p.zip", "/md5/p.zip"]
    assert install.client_files() == {"a.txt": b"old a"}
    archive = os.path.join(install.downfile, "p.zip")
    with open(archive, "rb") as f:
        assert f.read() == patch, "the download folder keeps what was fetched"
    messages = install.log_messages()
    assert messages[:3] == START
    assert messages[3].startswith("第一次下载失败,[GetLastError()=")
    assert messages[4:] == ["[%s]下载失败,存放路径[%s],MD5校验未通过" % (url, install.win(archive))]


def test_an_archive_that_is_not_a_zip_fails_at_unpacking(http, display):
    install = ClientInstall("notzip")
    install.write_client({"a.txt": b"old a"})
    body = b"this is not a zip archive" * 100
    http.add_file("notzip/p.zip", body)

    running = install.start_update(version_list([(http.url("/notzip/p.zip"), md5_of(body), "")]),
                                   env={"DISPLAY": display})
    shown, code = answer_failure_prompt(running, display, gui.PROMPT_CANCEL, "update_failed_prompt")

    assert code == 0
    assert shown == UPDATE_FAILED
    assert install.client_files() == {"a.txt": b"old a"}
    messages = install.log_messages()
    assert messages[:3] == START
    assert len(messages) == 4 and messages[3].startswith("解压失败[") and messages[3].endswith("]")


def test_a_client_file_held_open_fails_the_copy_and_then_the_fall_back(http, display):
    install = ClientInstall("locked")
    install.write_client({"a.txt": b"old a"})
    os.makedirs(os.path.join(install.client, "data"))
    locked = os.path.join(install.client, "data", "locked.dat")
    # Creates the file and holds it open without sharing for as long as it lives.
    holder = subprocess.Popen([winenv.WINE_RUN, os.path.join(winenv.SUPPORT_DIR, "idle_standin.exe"),
                               install.win(locked), "600000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert winenv.wait_until(lambda: os.path.exists(locked), 60), \
            "the file was not taken: its holder " + winenv.process_state(holder)
        patch = make_zip({"data/locked.dat": b"new data"})
        http.add_file("locked/p.zip", patch)
        running = install.start_update(version_list([(http.url("/locked/p.zip"), md5_of(patch), "")]),
                                       env={"DISPLAY": display})
        code = finish_at_prompt(running, gui.PROMPT_OK)
    finally:
        holder.kill()
        holder.wait(10)

    assert code == 0
    messages = install.log_messages()
    staged = install.win(os.path.join(install.staging, "data", "locked.dat"))
    assert messages[:3] == START
    assert messages[3:] == ["[%s]新文件覆盖[%s]失败,err=32" % (staged, install.win(locked)),
                            "递归方式替换失败，尝试压缩包替换方式", "将patch.zip解压到主目录下失败[32]"]
    assert "patch.zip" not in install.tree(install.staging), "the fall-back archive is not kept"
    assert install.client_files() == {"a.txt": b"old a", "data/locked.dat": b""}


@pytest.mark.parametrize("last_piece", ["..", "CON", "a.zip?sig=1", "127.0.0.1:1"])
def test_an_address_that_cannot_name_a_file_fails_without_a_request(http, display, last_piece):
    install = ClientInstall("badname")
    install.write_client({"a.txt": b"old a"})
    url = "http://127.0.0.1:%d/x/%s" % (http.port, last_piece)
    before = len(http.requests)
    tree_before = install.tree()

    running = install.start_update(version_list([(url, "0" * 32, "")]), env={"DISPLAY": display})
    code = finish_at_prompt(running, gui.PROMPT_OK)

    assert code == 0
    assert http.requests[before:] == []
    assert install.log_messages() == START + ["[%s]下载失败,地址不能用作文件名" % url]
    assert install.tree() - tree_before == {"Client/log2.log", "Client/Updater/downfile", RECORD,
                                            "Client/Updater/downfile/Client"}
    assert install.client_files() == {"a.txt": b"old a"}


def test_separators_in_an_address_keep_the_archive_in_the_download_folder(http, display):
    install = ClientInstall("traversal")
    tree_before = install.tree()
    url = http.url("/x/..\\..\\..\\..\\evil.zip")

    running = install.start_update(version_list([(url, "0" * 32, "")]), env={"DISPLAY": display})
    assert finish_at_prompt(running, gui.PROMPT_OK) == 0

    added = install.tree() - tree_before
    assert added == {"Client/log2.log", "Client/Updater/downfile", "Client/Updater/downfile/Client", RECORD,
                     "Client/Updater/downfile/evil.zip"}


def test_entries_that_climb_out_of_the_archive_stay_inside_the_client(http):
    install = ClientInstall("climb")
    patch = make_zip({"../../../../climbed.txt": b"1", "C:/Games/climb/rooted.txt": b"2", "/slash.txt": b"3"})
    http.add_file("climb/p.zip", patch)
    tree_before = install.tree()

    assert install.run_update(version_list([(http.url("/climb/p.zip"), md5_of(patch), "")])) == 0

    assert install.client_files() == {"climbed.txt": b"1", "Games/climb/rooted.txt": b"2", "slash.txt": b"3"}
    outside_client = {name for name in install.tree() - tree_before if not name.startswith("Client/")}
    assert outside_client == set()
    assert not os.path.exists(os.path.join(winenv.drive_c(), "climbed.txt"))


def test_an_entry_named_after_a_device_fails_the_update(http, display):
    install = ClientInstall("device")
    install.write_client({"a.txt": b"old a"})
    patch = make_zip({"b.txt": b"b", "sub/nul.txt": b"to the device"})
    http.add_file("device/p.zip", patch)

    running = install.start_update(version_list([(http.url("/device/p.zip"), md5_of(patch), "")]),
                                   env={"DISPLAY": display})
    assert finish_at_prompt(running, gui.PROMPT_OK) == 0

    assert install.log_messages()[3].startswith("解压失败[")
    assert install.client_files() == {"a.txt": b"old a"}


def test_an_updater_directly_below_a_drive_root_fails_before_downloading(http, display):
    name = "VemoTooHigh%d" % os.getpid()
    folder = os.path.join(winenv.drive_c(), name)
    log = os.path.join(winenv.drive_c(), "log2.log")
    shutil.rmtree(folder, ignore_errors=True)
    if os.path.exists(log):
        os.unlink(log)
    os.makedirs(folder)
    shutil.copy(os.path.join(winenv.DIST_DIR, "update.exe"), folder)
    patch = make_zip({"a.txt": b"a"})
    http.add_file("high/p.zip", patch)
    before = len(http.requests)
    try:
        import clientinstall
        gui.owner = "C:\\%s\\update.exe" % name
        running = clientinstall.Running('"C:\\%s\\update.exe" %s' % (name, version_list(
            [(http.url("/high/p.zip"), md5_of(patch), "")])), 600000, {"DISPLAY": display})
        assert finish_at_prompt(running, gui.PROMPT_OK) == 0
        assert http.requests[before:] == []
        with open(log, "rb") as f:
            text = f.read()[2:].decode("utf-16-le")
        assert text.endswith("更新程序目录[C:\\%s]之上没有主程序目录\r\n" % name)
        assert set(os.listdir(folder)) == {"update.exe", "downfile"}
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if os.path.exists(log):
            os.unlink(log)


@contextlib.contextmanager
def small_drive(letter, size):
    """A tmpfs of size bytes as the drive letter of the programs' prefix; yields its Unix folder. The
    test is skipped when the system refuses the mount."""
    with winenv.small_tmpfs(size) as point:
        # Wine finds a drive's folder through the link of its name in the prefix's dosdevices.
        link = os.path.join(winenv.prefix(), "dosdevices", letter.lower() + ":")
        try:
            os.symlink(point, link)
            yield point
        finally:
            if os.path.islink(link):
                os.unlink(link)


def test_a_disk_that_fills_up_during_the_copy_leaves_every_client_file_whole(http, display):
    old = {"config.dat": os.urandom(1400), "vemo.exe": os.urandom(3 * MB)}
    new = {"config.dat": os.urandom(2800), "vemo.exe": os.urandom(6 * MB)}
    patch = make_zip(new)
    # Room for update.exe, the old files, the archive, the unpacked files and the log, and then less
    # than the new vemo.exe takes, also once the old one is emptied (as a copy straight over it does).
    left = 3 * MB // 2
    assert left + len(old["vemo.exe"]) < len(new["vemo.exe"])
    taken = [os.path.getsize(os.path.join(winenv.DIST_DIR, "update.exe")), len(patch), 64 * 1024]
    taken += [len(data) for data in list(old.values()) + list(new.values())]
    http.add_file("diskfull/p.zip", patch)
    with small_drive("T", sum(winenv.pages(size) for size in taken) + left) as drive:
        install = ClientInstall("diskfull", drive=("T", drive))
        install.write_client(old)

        running = install.start_update(version_list([(http.url("/diskfull/p.zip"), md5_of(patch), "")]),
                                       env={"DISPLAY": display})
        code = finish_at_prompt(running, gui.PROMPT_OK)

        state = install.state()
        files = install.client_files()
        unpacked = {name: os.path.isfile(os.path.join(install.staging, name)) and
                    pathlib.Path(install.staging, name).read_bytes() == data for name, data in new.items()}
        messages = install.log_messages()
        left_behind = [name for name in install.tree() if TEMPORARY_NAME.fullmatch(name.rsplit("/", 1)[-1])]
        placed, staged = (install.win(os.path.join(folder, "vemo.exe")) for folder in (install.client, install.staging))
    assert code == 0
    assert all(unpacked.values()), "the download and the unpacking did not fit: %s; %s" % (unpacked, state)
    versions = {name: "old" if data == old.get(name) else "new" if data == new.get(name) else
                "neither the old file nor the new one (%d bytes)" % len(data) for name, data in files.items()}
    assert sorted(versions) == sorted(old) and set(versions.values()) <= {"old", "new"}, "%s; %s" % (versions, state)
    assert left_behind == [], state
    assert messages == START + ["[%s]新文件覆盖[%s]失败,err=112" % (staged, placed), "递归方式替换失败，尝试压缩包替换方式",
                                "将补丁压缩成patch.zip失败[112]"], state


def tree_with_contents(top):
    """{relative name: bytes, or None for a folder} of everything below top."""
    found = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), top)] = None
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, top)] = pathlib.Path(path).read_bytes()
    return found


def test_a_folder_link_in_the_client_that_leads_out_of_it_is_not_written_into(http, display):
    install = ClientInstall("linkout")
    install.write_client({"a.txt": b"old a"})
    # Where the link leads: a folder that only administrators may change, such as the system's.
    outside = os.path.join(install.root, "system32-demo")
    winenv.write_files(outside, {"kept.dll": b"the system's own"})
    before = tree_with_contents(outside)
    os.symlink(outside, os.path.join(install.client, "plugins"))
    patch = make_zip({"a.txt": b"new a", "plugins/hosts.dll": b"the patch's hosts.dll"})
    http.add_file("linkout/p.zip", patch)

    running = install.start_update(version_list([(http.url("/linkout/p.zip"), md5_of(patch), "")]),
                                   env={"DISPLAY": display})
    shown, code = answer_failure_prompt(running, display, gui.PROMPT_OK, "link_out_of_the_client_prompt")

    assert code == 0
    assert shown == UPDATE_FAILED
    assert tree_with_contents(outside) == before, "written where the link leads"
    plugins = install.win(os.path.join(install.client, "plugins"))
    messages = install.log_messages()
    assert messages[:3] == START and messages[3:] == [
        "[%s]不在[%s]之内,未写入" % (plugins, install.win(install.client)),
        "递归方式替换失败，尝试压缩包替换方式", "将patch.zip解压到主目录下失败[1920]"], install.state()


def stopped_before_downloading(install, http, display, shot):
    """Runs an update of the client's a.txt that must fail before it downloads anything: the update
    failure prompt (photographed as shot) answered, exit code 0, nothing requested, the client as it
    was. The log's messages."""
    install.write_client({"a.txt": b"old a"})
    name = os.path.basename(install.root)
    patch = make_zip({"a.txt": b"new a"})
    http.add_file(name + "/p.zip", patch)
    requests = len(http.requests)

    running = install.start_update(version_list([(http.url("/%s/p.zip" % name), md5_of(patch), "")]),
                                   env={"DISPLAY": display})
    shown, code = answer_failure_prompt(running, display, gui.PROMPT_OK, shot)

    assert code == 0
    assert shown == UPDATE_FAILED
    assert http.requests[requests:] == []
    assert install.client_files() == {"a.txt": b"old a"}, "the client was changed: " + install.state()
    return install.log_messages()


def test_a_download_folder_that_is_a_link_is_neither_emptied_nor_written_into(http, display):
    install = ClientInstall("downlink")
    elsewhere = os.path.join(install.root, "elsewhere")
    winenv.write_files(elsewhere, {"Client/keep.txt": b"kept", "p.zip": b"not the patch", "notes.txt": b"notes"})
    before = tree_with_contents(elsewhere)
    os.symlink(elsewhere, install.downfile)

    messages = stopped_before_downloading(install, http, display, "download_folder_link_prompt")

    assert tree_with_contents(elsewhere) == before, "the folder the link leads to was changed"
    assert messages == START + ["[%s]不在[%s]之内,未写入" % (install.win(install.downfile),
                                                           install.win(install.updater))], install.state()


def test_a_staging_folder_that_cannot_be_emptied_stops_the_update_before_any_download(http, display):
    install = ClientInstall("stuckstaging")
    # What an earlier run unpacked, which the delete must leave.
    with install.read_only_with_another_name(install.staging, "stale.txt", b"stale") as (stale, _):
        messages = stopped_before_downloading(install, http, display, "staging_not_emptied_prompt")

        assert messages == START + [
            "[%s]删除失败,err=5" % install.win(stale),
            "补丁暂存目录[%s]无法清空" % install.win(install.staging)], install.state()


def test_a_staging_folder_that_is_a_link_to_another_folder_of_the_download_folder_stops_the_update(http, display):
    install = ClientInstall("stagelink")
    # Inside the download folder, so that a delete judging the staging folder by where its path
    # leads would find it there and empty it.
    other = os.path.join(install.downfile, "other")
    winenv.write_files(other, {"kept.txt": b"kept", "sub/deep.txt": b"deep"})
    before = tree_with_contents(other)
    os.symlink(other, install.staging)

    messages = stopped_before_downloading(install, http, display, "staging_folder_link_prompt")

    assert tree_with_contents(other) == before, "the folder the staging folder's link leads to was changed"
    assert os.path.islink(install.staging)
    assert messages == START + [
        "[%s]不在[%s]之内,未删除" % (install.win(install.staging), install.win(install.downfile)),
        "补丁暂存目录[%s]无法清空" % install.win(install.staging)], install.state()


GAVE_UP_WAITING = "另一个更新程序正在运行,等待其窗口超时,本次不更新"


@contextlib.contextmanager
def semaphore_held_by_a_program_without_a_window(install, *how):
    """The updater's single-instance semaphore, made first and held by a stand-in that shows no
    window (how: "deny-all" makes it with a DACL that lets nobody open it)."""
    ready = os.path.join(install.root, "semaphore-held")
    holder = subprocess.Popen([winenv.WINE_RUN, os.path.join(winenv.SUPPORT_DIR, "semaphore_standin.exe"),
                               "Global\\_ONCE_RUN_Update_", install.win(ready), "600000", *how],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert winenv.wait_until(lambda: os.path.exists(ready), 120), \
            "the semaphore was not taken: its holder " + winenv.process_state(holder)
        yield
    finally:
        holder.kill()
        holder.wait(30)


def test_a_start_that_gives_up_waiting_for_the_other_instances_window_says_so_in_the_log(http, display):
    install = ClientInstall("squatted")
    install.write_client({"a.txt": b"old a"})
    patch = make_zip({"a.txt": b"new a"})
    http.add_file("squatted/p.zip", patch)
    before = len(http.requests)
    with semaphore_held_by_a_program_without_a_window(install):
        running = install.start_update(version_list([(http.url("/squatted/p.zip"), md5_of(patch), "")]),
                                       env={"DISPLAY": display})
        try:
            code = running.wait(300)
        finally:
            running.kill()
    assert code == 0, "update.exe ended with %s, the launcher printed %r" % (code, running.output())
    assert install.log_messages() == [GAVE_UP_WAITING], install.state()
    assert http.requests[before:] == []
    assert install.client_files() == {"a.txt": b"old a"}


def test_a_semaphore_that_may_not_be_opened_does_not_stop_the_update(http, display):
    install = ClientInstall("squatted_denied")
    install.write_client({"a.txt": b"old a"})
    patch = make_zip({"a.txt": b"new a"})
    http.add_file("squatted_denied/p.zip", patch)
    with semaphore_held_by_a_program_without_a_window(install, "deny-all"):
        install.update_to_success(version_list([(http.url("/squatted_denied/p.zip"), md5_of(patch), "")]),
                                  env={"DISPLAY": display})
    assert install.client_files() == {"a.txt": b"new a"}
    assert GAVE_UP_WAITING not in install.log_messages()
