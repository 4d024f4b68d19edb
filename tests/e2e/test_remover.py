"""remover.exe removing a fake client install: the real program under Wine, its relaunch from a
folder of its own below TEMP, the wizard clicked as a user would, and the install folder, the
registry, the processes and the log read back afterwards."""
import json
import os
import re
import shutil
import subprocess
import time

import pytest

from winenv import wait_until

import clientinstall
import gui
import httpserver
import removerinstall
import winenv
from removerinstall import (CLOSE_BUTTON, DECLINE_BUTTON, INSTALLER_BUTTON, PROMPT, PROMPT_CANCEL, PROMPT_CLOSE,
                            PROMPT_OK, PROMPT_ONLY_OK, UNINSTALL_BUTTON, WIZARD, FakeInstall)

ARCH = os.environ.get("VEMO_ARCH", "i686")

# The ways the uninstall can end with nothing removed, each with a prompt of its own.
NO_INSTALL_FOLDER_TEXT = "未找到Lurin加速器的安装目录，无法卸载。快捷方式和卸载信息已保留。"
NO_LIST_TEXT = "无法读取卸载清单，无法卸载。快捷方式和卸载信息已保留。"
UPDATE_RUNNING_TEXT = "Lurin加速器的更新程序正在运行且无法结束，无法卸载。快捷方式和卸载信息已保留。"
CANNOT_UNINSTALL_TEXTS = (NO_INSTALL_FOLDER_TEXT, NO_LIST_TEXT, UPDATE_RUNNING_TEXT)

# UninstallString values that name no install folder the uninstaller may delete in, one a line.
UNUSABLE_UNINSTALL_STRINGS = [
    pytest.param("remover.exe", id="without_a_backslash"),
    pytest.param(r"C:\\remover.exe", id="in_a_drive_root"),
    # "/" separates components too: these folders resolve to C:\ and to the install's parent.
    pytest.param(r"C:\Program Files/..\remover.exe", id="climbing_with_a_slash"),
    pytest.param(r"C:\Program Files\vemo unusable\sub/../..\remover.exe", id="climbing_out_of_the_install"),
]


@pytest.fixture(autouse=True)
def tray(request):
    """The notification area every scenario's icon goes to: a stand-in that records it."""
    with removerinstall.NotificationArea(re.sub(r"\W", "_", request.node.name)) as area:
        yield area


@pytest.fixture
def installs():
    made = []
    yield made
    for install in made:
        gui.gone(*WIZARD, 0) or _close_wizard()
        install.clean_up()


def _close_wizard():
    gui.click_until_gone(WIZARD, CLOSE_BUTTON, limit_s=60)


def assert_icon_went_as_the_wizard_hid(tray):
    """The wizard showed its icon and took it away while its window was still there: as it hid,
    not only once the window had gone."""
    calls = tray.calls()
    assert any(command == "add" for command, _, _ in calls), "no icon was shown: %r (%s)" % (calls, tray.state())
    assert not tray.showing(), "the icon stays: %r" % calls
    assert [alive for command, _, alive in calls if command == "delete"][:1] == [True], \
        "the icon went only once the window had gone: %r" % calls


def shot_name(name):
    return gui.shot_name("remover", name)


def standard_install(installs, name="plain", folder_name=None):
    install = FakeInstall(name, folder_name)
    installs.append(install)
    install.install_client_program()
    install.write_files({"vemo.exe.config": b"c", "data/nodes.json": b"{}", "lang/zh-CN.txt": "中文".encode(),
                         "unlisted.txt": b"stays"})
    install.write_list(["vemo.exe", "vemo.exe.config", "data", "lang/zh-CN.txt", "lang", "remover.exe", "remover.dat"])
    install.register()
    return install


def open_wizard(install, display, expect_client_prompt=False):
    """Starts remover.exe from the install folder; returns the watcher of the wizard's exit code."""
    first = install.start_remover(display)
    if expect_client_prompt:
        assert gui.find(*PROMPT, wait_ms=120000), "no running-client prompt"
    assert first.wait(120) == 0, "the first process did not end with exit code 0"
    if not expect_client_prompt:
        assert gui.find(*WIZARD, wait_ms=120000), "no wizard"
    return gui.watch_exit(*(PROMPT if expect_client_prompt else WIZARD), 300000)


def leave(window, button):
    """Clicks button of window (the wizard or a prompt) until the window has gone: the wizard heeds
    its buttons only once its page is set up, a moment after the window shows."""
    assert gui.click_until_gone(window, button), "%s stays" % (window,)


def start_uninstall(install):
    """Clicks the uninstall button until the uninstall is seen at work: the install's vemo.exe,
    which every list here names, or the uninstall key has gone."""
    program = os.path.join(install.folder, "vemo.exe")
    assert gui.click_until(WIZARD, UNINSTALL_BUTTON, lambda: not os.path.exists(program) or not install.key_present()), \
        "the uninstall did not start"


def uninstall_and_close(install, exit_code, tray=None):
    """Clicks the uninstall button, waits for the steps and the finished page, closes the wizard
    and returns the wizard's exit code; given the tray, checks that the icon went with the wizard."""
    start_uninstall(install)
    assert wait_until(lambda: not install.key_present(), 180), "the uninstall key stays"
    # After the key: the install folder's own files, when listed (what stays is told by the checks).
    wait_until(lambda: not any(os.path.exists(path) for path in install.own_files_listed()), 60)
    time.sleep(1.5)  # the progress runs to its end and the finished page shows
    leave(WIZARD, CLOSE_BUTTON)
    code = exit_code()
    if tray is not None:
        assert_icon_went_as_the_wizard_hid(tray)
    return code


def test_the_first_start_relaunches_from_a_new_folder_below_temp_without_a_window(installs, display, tray):
    install = standard_install(installs)
    first = install.start_remover(display)
    assert first.wait(120) == 0
    assert gui.find(*WIZARD, wait_ms=120000), "the copy shows no wizard"
    copies = install.new_copies()
    assert len(copies) == 1
    copy = os.path.join(removerinstall.temp_folder(), copies.pop())
    assert re.fullmatch(r"vemo-remover-[0-9a-f]{16}", os.path.basename(copy))
    assert sorted(os.listdir(copy)) == ["remover.dat", "remover.exe"]
    with open(os.path.join(copy, "remover.dat"), "rb") as a, open(os.path.join(install.folder, "remover.dat"), "rb") as b:
        assert a.read() == b.read()
    time.sleep(1)  # painted
    gui.screenshot(shot_name("start_page"), display)
    exit_code = gui.watch_exit(*WIZARD, 300000)
    leave(WIZARD, DECLINE_BUTTON)
    assert exit_code() == 0
    assert install.key_present(), "declining removes nothing"
    assert "vemo.exe" in install.files()
    assert_icon_went_as_the_wizard_hid(tray)


def test_uninstalling_removes_what_is_listed_the_shortcut_and_the_key(installs, display, tray):
    install = standard_install(installs)
    # A folder of many files takes the shell a while to delete: the progress can be seen at work.
    install.write_files({"data/cache/%04d.bin" % i: b"x" * 100 for i in range(1500)})
    client = install.start_client(display)
    assert wait_until(lambda: os.path.exists(install.record), 180), \
        "the client stand-in did not start: it " + winenv.process_state(client)
    exit_code = open_wizard(install, display, expect_client_prompt=True)
    time.sleep(0.5)
    gui.screenshot(shot_name("client_running_prompt"), display)
    leave(PROMPT, PROMPT_OK)
    client.wait(120)
    exit_code = gui.watch_exit(*WIZARD, 300000)
    assert gui.find(*WIZARD, wait_ms=120000)
    start_uninstall(install)
    time.sleep(0.5)
    gui.screenshot(shot_name("uninstalling"), display)
    assert wait_until(lambda: not install.key_present(), 180), "the uninstall key stays"
    time.sleep(2)  # the progress runs to its end and the finished page shows
    gui.screenshot(shot_name("finished_page"), display)

    # The button is there once the finished page is: pressed again while nothing opens.
    assert gui.click_until(WIZARD, INSTALLER_BUTTON, install.opened_addresses), "the installer button opened nothing"
    leave(WIZARD, CLOSE_BUTTON)
    assert exit_code() == 0
    assert_icon_went_as_the_wizard_hid(tray)

    assert install.files() - {"log2.log"} == {"unlisted.txt"}
    assert os.path.exists(install.sentinel)
    assert not os.path.exists(install.shortcut)
    addresses = install.opened_addresses()
    assert len(set(addresses)) == 1, addresses
    address = addresses[0]
    assert address.endswith('"https://download.lurin-jsq.com/version/vemo.exe"'), address
    for key in removerinstall.EMULATION_KEYS:
        assert removerinstall.reg_query(key, "remover.exe") == "0x1f40", key


# Every way out of the running-client prompt but its "确定" button.
DECLINING = {
    "cancel_button": lambda: leave(PROMPT, PROMPT_CANCEL),
    "escape": lambda: gui.post_until_gone(PROMPT, removerinstall.WM_KEYDOWN, removerinstall.VK_ESCAPE),
    "close_button": lambda: leave(PROMPT, PROMPT_CLOSE),
}


@pytest.mark.parametrize("way", DECLINING)
def test_declining_the_running_client_prompt_ends_with_nothing_removed(installs, display, tray, way):
    install = standard_install(installs)
    client = install.start_client(display)
    assert wait_until(lambda: os.path.exists(install.record), 180), \
        "the client stand-in did not start: it " + winenv.process_state(client)
    exit_code = open_wizard(install, display, expect_client_prompt=True)
    DECLINING[way]()
    assert gui.gone(*WIZARD, 60000), "the wizard goes on"
    assert exit_code() == 0
    assert client.poll() is None, "declining leaves the client running"
    client.kill()
    assert install.key_present()
    assert {"vemo.exe", "data", "lang", "remover.exe"} <= install.files()
    assert_icon_went_as_the_wizard_hid(tray)


def test_a_missing_data_file_is_said_in_a_prompt_and_nothing_is_removed(installs, display, tray):
    install = standard_install(installs)
    os.unlink(os.path.join(install.folder, "remover.dat"))
    first = install.start_remover(display)
    assert gui.find(*PROMPT, wait_ms=120000), "no prompt about the missing file"
    time.sleep(0.5)
    gui.screenshot(shot_name("missing_data_prompt"), display)
    leave(PROMPT, PROMPT_ONLY_OK)
    assert first.wait(120) == 0
    assert not gui.find(*WIZARD)
    assert install.key_present() and os.path.exists(install.shortcut)
    assert "vemo.exe" in install.files()
    assert install.log_messages() == [""], "one line with its time stamp alone"
    assert tray.calls() == [], "an icon without a wizard (%s)" % tray.state()


def test_hostile_names_are_skipped_and_nothing_outside_the_folder_goes(installs, display, tray):
    install = standard_install(installs, "hostile")
    install.write_list(["..\\sentinel-hostile.txt", "*", "C:\\x", "\\\\server\\share\\x", "/abs", "data/../..",
                        "vemo.exe"])
    assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
    assert os.path.exists(install.sentinel)
    assert "vemo.exe" not in install.files() and "data" in install.files()
    skipped = [m for m in install.log_messages() if m.endswith("不在安装目录之内，已跳过")]
    assert len(skipped) == 6, install.log_messages()


def test_an_unreadable_list_keeps_the_shortcut_and_the_key_and_says_so(installs, display, tray):
    install = standard_install(installs, "unreadable")
    install.write_data(b'{"name": "vemo.exe"}')  # an object, not a list
    exit_code = open_wizard(install, display)
    assert gui.click_until_found(WIZARD, UNINSTALL_BUTTON, PROMPT), "no prompt about the list"
    assert gui.prompt_text(display, CANNOT_UNINSTALL_TEXTS, "uninstaller", install.environment(display)) == NO_LIST_TEXT
    gui.screenshot(shot_name("unreadable_list_prompt"), display)
    leave(PROMPT, PROMPT_ONLY_OK)
    assert exit_code() == 0
    assert install.key_present() and os.path.exists(install.shortcut)
    assert "vemo.exe" in install.files()
    # The list that was read is the relaunched copy's own.
    [copy] = install.new_copies()
    data_file = removerinstall.win(os.path.join(removerinstall.temp_folder(), copy, "remover.dat"))
    assert "卸载清单[%s]无法读取，未删除任何文件" % data_file in install.log_messages(), install.log_messages()
    assert_icon_went_as_the_wizard_hid(tray)


def refused_uninstall(install, display, tray, path=None):
    """Starts remover.exe (from the install folder, or from path), clicks the uninstall button and
    leaves the prompt that comes instead of the uninstall; which of CANNOT_UNINSTALL_TEXTS it showed.
    The wizard has ended with exit code 0, its icon gone as it hid."""
    first = install.start_remover(display, path=path)
    assert first.wait(120) == 0, "the first process did not end with exit code 0"
    assert gui.find(*WIZARD, wait_ms=120000), "no wizard"
    exit_code = gui.watch_exit(*WIZARD, 300000)
    assert gui.click_until_found(WIZARD, UNINSTALL_BUTTON, PROMPT), "no prompt instead of the uninstall"
    text = gui.prompt_text(display, CANNOT_UNINSTALL_TEXTS, "uninstaller", install.environment(display))
    leave(PROMPT, PROMPT_ONLY_OK)
    assert exit_code() == 0
    assert_icon_went_as_the_wizard_hid(tray)
    return text


def assert_no_install_folder_is_said_and_nothing_goes(install, display, tray, files, log_folders, path=None):
    """Starts remover.exe (from the install folder, or from path) and clicks the uninstall button:
    the uninstaller says it found no install folder, and the key, the shortcut, the sentinel and
    files (a folder whose files must all stay) stay, with no log in any of log_folders."""
    before = winenv.tree(files)
    assert refused_uninstall(install, display, tray, path) == NO_INSTALL_FOLDER_TEXT
    assert install.key_present(), "the uninstall key went"
    assert os.path.exists(install.shortcut), "the shortcut went"
    assert winenv.tree(files) == before, "files went in %s" % files
    assert os.path.exists(install.sentinel)
    for folder in log_folders:
        assert not os.path.exists(os.path.join(folder, "log2.log")), "a log written in " + folder


@pytest.mark.parametrize("uninstall_string", UNUSABLE_UNINSTALL_STRINGS)
def test_an_unusable_install_folder_keeps_everything_and_says_so(installs, display, tray, uninstall_string):
    install = standard_install(installs, "unusable")
    install.register(uninstall_string=uninstall_string)
    assert removerinstall.reg_query(removerinstall.UNINSTALL_KEY, "UninstallString") == uninstall_string
    assert_no_install_folder_is_said_and_nothing_goes(install, display, tray, install.folder,
                                                      (removerinstall.drive_c(), install.parent))


# Where a link puts the install folder the key names somewhere else: at the folder itself, or at a
# folder on its way. The folder it leads to stands in for one only administrators may change.
@pytest.mark.parametrize("where", ["the_folder", "on_the_way"], ids=["the_folder_is_a_link", "a_link_on_the_way"])
def test_an_install_folder_reached_through_a_link_keeps_everything_and_says_so(installs, display, tray, where):
    install = standard_install(installs, "linked")
    install.write_files({"config/settings.ini": b"admin's", "keep.txt": b"keep"})
    install.write_list(["vemo.exe", "config", "data", "remover.exe", "remover.dat"])
    if where == "the_folder":
        target = os.path.join(install.parent, "stand-in linked")
        shutil.rmtree(target, ignore_errors=True)
        os.rename(install.folder, target)
        link = install.folder
        os.symlink(target, link)
        remover = os.path.join(link, "remover.exe")
    else:
        target = install.folder
        link = os.path.join(removerinstall.drive_c(), "linked-way")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(install.parent, link)
        remover = os.path.join(link, os.path.basename(install.folder), "remover.exe")
    try:
        install.register(uninstall_string=removerinstall.win(remover))
        assert_no_install_folder_is_said_and_nothing_goes(install, display, tray, target, (target,), path=remover)
    finally:
        os.unlink(link)
        if where == "the_folder":
            shutil.rmtree(target, ignore_errors=True)


def test_a_slash_before_the_file_name_gives_the_install_folder_itself(installs, display, tray):
    # Windows opens C:\Program Files\vemo/remover.exe as the remover in C:\Program Files\vemo: that
    # is the folder to remove from, not the one above it.
    install = standard_install(installs, "slash", folder_name="vemo")
    inside = os.path.basename(install.sentinel)
    install.write_files({inside: b"inside"})
    install.write_list(["vemo.exe", "data", inside])
    install.register(uninstall_string=r"C:\Program Files\vemo/remover.exe")
    listed = {"vemo.exe", "data", "data/nodes.json", inside}
    before = install.files()
    assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
    assert os.path.exists(install.sentinel), "a listed name was deleted in the folder above the install"
    assert install.files() - {"log2.log"} == before - listed
    assert not os.path.exists(os.path.join(install.parent, "log2.log")), "the log went to the folder above"


# A separator doubled before the file name, in either spelling: the install folder all the same.
@pytest.mark.parametrize("uninstall_string", [
    pytest.param(r"C:\Program Files\vemo spell\\remover.exe", id="backslashes"),
    pytest.param(r"C:\Program Files\vemo spell/\remover.exe", id="slash_and_backslash"),
    pytest.param("C:/Program Files/vemo spell//remover.exe", id="slashes"),
])
def test_a_doubled_separator_before_the_file_name_gives_the_install_folder(installs, display, tray, uninstall_string):
    install = standard_install(installs, "spell", folder_name="vemo spell")
    install.register(uninstall_string=uninstall_string)
    assert removerinstall.reg_query(removerinstall.UNINSTALL_KEY, "UninstallString") == uninstall_string
    assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
    assert install.files() - {"log2.log"} == {"unlisted.txt"}, install.log_messages()
    assert not os.path.exists(install.shortcut), "the shortcut stays"
    assert os.path.exists(install.sentinel)


def test_an_update_of_the_install_that_cannot_be_ended_keeps_everything_and_says_so(installs, display, tray):
    install = standard_install(installs, "update_held")
    install.write_list(["vemo.exe", "vemo.exe.config", "data", "lang/zh-CN.txt", "lang", "Updater", "remover.exe",
                        "remover.dat"])
    # An update that lets nobody open its process, the administrator included: it cannot be ended.
    update = winenv.start_idle_standin(os.path.join(install.folder, "Updater"), "update.exe", process_access="D:P")
    try:
        before = install.files()
        assert refused_uninstall(install, display, tray) == UPDATE_RUNNING_TEXT
        assert update.poll() is None, "the update that could not be ended has ended"
        assert install.key_present(), "the uninstall key went"
        assert os.path.exists(install.shortcut), "the shortcut went"
        assert install.files() - {"log2.log"} == before, install.log_messages()
        said = [m for m in install.log_messages() if re.fullmatch(
            r"更新程序\[update\.exe\]（进程\d+）无法结束\[5\]，未删除任何文件", m)]
        assert len(said) == 1, install.log_messages()
    finally:
        winenv.end_process(update)


def test_a_chinese_install_folder_is_removed_all_the_same(installs, display, tray):
    install = standard_install(installs, "chinese", folder_name="Lurin加速器")
    assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
    assert install.files() - {"log2.log"} == {"unlisted.txt"}


def test_other_programs_can_neither_rewrite_nor_replace_the_copys_list(installs, display, tray):
    install = standard_install(installs, "held_list")
    install.write_files({"user-settings.ini": b"the user's"})
    exit_code = open_wizard(install, display)
    [copy] = install.new_copies()
    data_file = os.path.join(removerinstall.temp_folder(), copy, "remover.dat")
    with open(data_file, "rb") as f:
        written = f.read()
    # A list of another program's, naming files the installer never listed, as an ordinary Windows
    # program would write it over the copy's list or put it in that list's place.
    forged = os.path.join(removerinstall.drive_c(), "forged-list-held_list.json")
    with open(forged, "wb") as f:
        f.write(json.dumps([{"name": "user-settings.ini"}, {"name": "unlisted.txt"}]).encode())
    try:
        for command in ('cmd.exe /c type "%s" > "%s"', 'cmd.exe /c move /y "%s" "%s"'):
            command = command % (removerinstall.win(forged), removerinstall.win(data_file))
            code = winenv.run_exact(command)
            with open(data_file, "rb") as f:
                assert f.read() == written, "%s (exit code %d) changed the copy's list" % (command, code)
    finally:
        if os.path.exists(forged):
            os.unlink(forged)
    assert uninstall_and_close(install, exit_code, tray) == 0
    assert install.files() - {"log2.log"} == {"unlisted.txt", "user-settings.ini"}


def test_the_install_folder_cannot_be_renamed_while_the_wizard_waits(installs, display, tray):
    install = standard_install(installs, "held_folder")
    exit_code = open_wizard(install, display)
    aside = install.folder + " aside"
    command = 'cmd.exe /c ren "%s" "%s"' % (removerinstall.win(install.folder), os.path.basename(aside))
    code = winenv.run_exact(command)
    try:
        assert not os.path.exists(aside), "%s (exit code %d) renamed the install folder" % (command, code)
    finally:
        shutil.rmtree(aside, ignore_errors=True)
    assert uninstall_and_close(install, exit_code, tray) == 0
    assert install.files() - {"log2.log"} == {"unlisted.txt"}
    assert os.path.exists(install.sentinel)


def test_a_second_start_of_the_copy_brings_the_wizard_back(installs, display, tray):
    install = standard_install(installs, "second")
    exit_code = open_wizard(install, display)
    gui.post(*WIZARD, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
    assert wait_until(lambda: not gui.find(*WIZARD)["visible"], 60), "Alt+F4 did not hide the wizard"
    copy = os.path.join(removerinstall.temp_folder(), install.new_copies().pop(), "remover.exe")
    again = install.start_remover(display, path=copy)
    assert again.wait(120) == 0
    assert wait_until(lambda: gui.find(*WIZARD)["visible"], 60), "the wizard did not come back"
    leave(WIZARD, DECLINE_BUTTON)
    assert exit_code() == 0
    assert_icon_went_as_the_wizard_hid(tray)


def test_a_start_while_the_wizard_runs_leaves_the_running_copy_whole(installs, display, tray):
    install = standard_install(installs, "start_beside")
    exit_code = open_wizard(install, display)
    [running_copy] = install.new_copies()
    running_copy = os.path.join(removerinstall.temp_folder(), running_copy)
    gui.post(*WIZARD, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
    assert wait_until(lambda: not gui.find(*WIZARD)["visible"], 60), "Alt+F4 did not hide the wizard"
    # From the install folder again: a new copy, which removes the folders earlier copies left
    # before it finds the wizard and brings it back.
    assert install.start_remover(display).wait(120) == 0
    assert wait_until(lambda: gui.find(*WIZARD)["visible"], 60), "the wizard did not come back"
    left = sorted(os.listdir(running_copy)) if os.path.isdir(running_copy) else None
    assert left == ["remover.dat", "remover.exe"], "the running copy's folder holds %r" % left
    assert len(install.new_copies()) == 2, install.new_copies()
    assert uninstall_and_close(install, exit_code, tray) == 0
    assert install.files() - {"log2.log"} == {"unlisted.txt"}


def test_a_close_sent_from_outside_ends_the_wizard_and_takes_its_icon_away(installs, display, tray):
    install = standard_install(installs, "closed")
    exit_code = open_wizard(install, display)
    assert wait_until(tray.showing, 60), "the wizard shows no icon: %r (%s)" % (tray.calls(), tray.state())
    gui.post(*WIZARD, removerinstall.WM_CLOSE)
    assert exit_code() == 0
    assert not tray.showing(), "the icon stays: %r" % tray.calls()
    assert install.key_present() and "vemo.exe" in install.files()


def test_the_tray_menu_shows_the_wizard_and_exits(installs, display, tray):
    install = standard_install(installs, "tray")
    exit_code = open_wizard(install, display)
    gui.post(*WIZARD, gui.WM_SYSCOMMAND, gui.SC_CLOSE)
    assert wait_until(lambda: not gui.find(*WIZARD)["visible"], 60)
    # A left click on the icon shows the wizard again.
    gui.post(*WIZARD, removerinstall.TRAY_CALLBACK, 1000, removerinstall.WM_LBUTTONUP)
    assert wait_until(lambda: gui.find(*WIZARD)["visible"], 60)
    # A right click opens the menu; its second item is "退出程序".
    gui.post(*WIZARD, removerinstall.TRAY_CALLBACK, 1000, removerinstall.WM_RBUTTONDOWN)
    assert gui.find("#32768", "-", wait_ms=60000), "no menu"
    time.sleep(0.3)
    gui.screenshot(shot_name("tray_menu"), display)
    for key in (0x28, 0x28, 0x0D):  # down, down, return
        gui.post("#32768", "-", 0x0100, key, 0)
        time.sleep(0.2)
    assert exit_code() == 0
    assert install.key_present(), "leaving through the menu removes nothing"
    assert_icon_went_as_the_wizard_hid(tray)


@pytest.mark.skipif(ARCH != "i686", reason="belongs to the 32-bit build: the 32-bit program's registry views")
def test_a_value_only_the_64_bit_view_holds_is_found_there(installs, display, tray):
    install = standard_install(installs, "view64")
    # The key the 32-bit program opens holds no UninstallString; its namesake in the 64-bit view does.
    install.register(uninstall_string="", shortcut=False)
    removerinstall.reg("delete", removerinstall.UNINSTALL_KEY, "/v", "UninstallString", "/f")
    install.register(view="/reg:64")
    try:
        assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
        assert install.files() - {"log2.log"} == {"unlisted.txt"}
        assert install.key_present(view="/reg:64"), "the key is deleted in the program's own view only"
    finally:
        removerinstall.reg("delete", removerinstall.UNINSTALL_KEY, "/f", view="/reg:64")


def test_a_shortcut_value_naming_a_folder_leaves_the_folder_and_the_uninstall_goes_on(installs, display, tray):
    install = standard_install(installs, "shortcut_folder")
    folder = os.path.join(os.path.dirname(install.shortcut), "vemo folder shortcut_folder")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "mine.txt"), "wb") as f:
        f.write(b"the user's")
    try:
        removerinstall.reg("add", removerinstall.UNINSTALL_KEY, "/v", "DisplayShortcut", "/d",
                           removerinstall.win(folder), "/f")
        assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
        assert os.path.exists(os.path.join(folder, "mine.txt")), "the folder the value names was deleted"
        assert install.files() - {"log2.log"} == {"unlisted.txt"}
        assert any(m.startswith("快捷方式[") for m in install.log_messages()), install.log_messages()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_a_copy_started_while_temp_points_elsewhere_runs_the_wizard_without_relaunching(installs, display):
    install = standard_install(installs, "temp_elsewhere")
    exit_code = open_wizard(install, display)
    leave(WIZARD, DECLINE_BUTTON)
    assert exit_code() == 0
    [copy] = install.new_copies()
    elsewhere = os.path.join(removerinstall.drive_c(), "elsewhere")
    os.makedirs(elsewhere, exist_ok=True)
    try:
        with removerinstall.temp_set_to(removerinstall.win(elsewhere)):
            again = install.start_remover(display, path=os.path.join(removerinstall.temp_folder(), copy, "remover.exe"))
            assert gui.find(*WIZARD, wait_ms=120000), "no wizard"
            exit_code = gui.watch_exit(*WIZARD, 300000)
            assert again.poll() is None, "the copy started another copy and ended"
            assert os.listdir(elsewhere) == [], "the copy relaunched itself"
            assert install.new_copies() == {copy}
            leave(WIZARD, DECLINE_BUTTON)
            assert exit_code() == 0
            assert again.wait(120) == 0
    finally:
        shutil.rmtree(elsewhere, ignore_errors=True)


def test_each_copy_removes_the_relaunch_folders_earlier_runs_left_but_not_one_in_use(installs, display):
    install = standard_install(installs, "two_runs")
    # A folder whose data file is held open without sharing, as a running copy holds its own, and
    # whose remover.exe runs nowhere: it is still in use, and stays whole.
    in_use = os.path.join(removerinstall.temp_folder(), "vemo-remover-00000000000000ff")
    os.makedirs(in_use)
    shutil.copy(os.path.join(install.folder, "remover.exe"), in_use)
    # A folder of an earlier copy that also holds a file of the user's: only the copy's files go.
    with_mine = os.path.join(removerinstall.temp_folder(), "vemo-remover-00112233445566ff")
    winenv.write_files(with_mine, {"remover.dat": b"[]", "mine.txt": b"the user's"})
    shutil.copy(os.path.join(install.folder, "remover.exe"), with_mine)
    data_file = os.path.join(in_use, "remover.dat")
    holder = subprocess.Popen([winenv.WINE_RUN, os.path.join(winenv.SUPPORT_DIR, "idle_standin.exe"),
                               removerinstall.win(data_file), "600000"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        assert wait_until(lambda: os.path.exists(data_file), 60), \
            "the data file was not taken: its holder " + winenv.process_state(holder)
        for _ in range(2):
            exit_code = open_wizard(install, display)
            leave(WIZARD, DECLINE_BUTTON)
            assert exit_code() == 0
        assert len(install.new_copies() - {os.path.basename(in_use), os.path.basename(with_mine)}) == 1, \
            install.new_copies()
        assert sorted(os.listdir(in_use)) == ["remover.dat", "remover.exe"], "the folder in use was not left whole"
        assert contents(with_mine, ["mine.txt", "remover.exe", "remover.dat"]) == \
            {"mine.txt": b"the user's", "remover.exe": None, "remover.dat": None}
    finally:
        holder.kill()
        holder.wait(30)
        shutil.rmtree(with_mine, ignore_errors=True)


def contents(folder, names):
    """{name: the bytes of the file name below folder, or None where it is gone}."""
    paths = {name: os.path.join(folder, *name.split("/")) for name in names}
    return {name: open(path, "rb").read() if os.path.exists(path) else None for name, path in paths.items()}


def test_links_in_the_install_folder_lead_no_delete_out_of_it(installs, display, tray):
    install = standard_install(installs, "links", folder_name="vemo")
    outside = os.path.join(removerinstall.drive_c(), "hunt-out-links")
    # Beside the install folder, under a name that begins with the install folder's own.
    sibling = os.path.join(install.parent, "vemo2")
    for folder in (outside, sibling):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    kept = {"keep.txt": b"keep", "zh-CN.txt": b"outside"}
    for name, data in kept.items():
        with open(os.path.join(outside, name), "wb") as f:
            f.write(data)
    kept_beside = {"keep.txt": b"beside", "sub/inner.txt": b"beside, deeper"}
    winenv.write_files(sibling, kept_beside)
    try:
        # Wine shows a link to a folder as a folder and a link to a file as a plain file.
        folder = install.folder
        os.symlink(outside, os.path.join(folder, "data", "outlink"))         # inside a listed folder
        shutil.rmtree(os.path.join(folder, "lang"))
        os.symlink(outside, os.path.join(folder, "lang"))                     # on the way to a listed file
        os.unlink(os.path.join(folder, "vemo.exe.config"))
        os.symlink(os.path.join(outside, "keep.txt"), os.path.join(folder, "vemo.exe.config"))  # a listed file
        os.symlink(outside, os.path.join(folder, "linkdir"))                  # a listed folder
        # Inside a listed folder, to an unlisted folder of the install folder: below a listed folder
        # only what lies directly in each folder goes.
        unlisted = {"other/keep.txt": b"unlisted"}
        install.write_files(unlisted)
        os.makedirs(os.path.join(folder, "cache"))
        os.symlink(os.path.join(folder, "other"), os.path.join(folder, "cache", "inner"))
        # To the sibling folder: on the way to a listed file, and a listed folder.
        os.symlink(sibling, os.path.join(folder, "beside"))
        os.symlink(os.path.join(sibling, "sub"), os.path.join(folder, "besidesub"))
        install.write_list(["vemo.exe", "vemo.exe.config", "data", "lang/zh-CN.txt", "linkdir", "cache", "beside/keep.txt",
                            "besidesub", "remover.exe", "remover.dat"])
        assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
        left = contents(outside, kept)
        assert left == kept, "files outside the install folder went: %r" % left
        left = contents(sibling, kept_beside)
        assert left == kept_beside, "files of the folder beside the install folder went: %r" % left
        left = contents(folder, unlisted)
        assert left == unlisted, "unlisted files of the install folder went: %r" % left
        files = install.files()
        for gone in ("vemo.exe", "remover.exe", "remover.dat", "data/nodes.json"):
            assert gone not in files, "%s stays: %r" % (gone, files)
        skipped = sorted(m for m in install.log_messages() if m.endswith("不在安装目录之内，已跳过"))
        assert skipped == sorted("卸载清单中的[%s]不在安装目录之内，已跳过" % name for name in
                                 ("vemo.exe.config", "data\\outlink", "lang/zh-CN.txt", "linkdir", "cache\\inner",
                                  "beside/keep.txt", "besidesub")), install.log_messages()
    finally:
        shutil.rmtree(outside, ignore_errors=True)
        shutil.rmtree(sibling, ignore_errors=True)


def test_a_name_too_long_for_the_file_functions_is_skipped_and_the_list_goes_on(installs, display, tray):
    install = standard_install(installs, "long_name")
    too_long = ["c" * 8000, "a/" * 3000]
    install.write_list(too_long + ["vemo.exe", "data", "remover.exe", "remover.dat"])
    assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
    assert install.files() - {"log2.log"} == {"vemo.exe.config", "lang", "lang/zh-CN.txt", "unlisted.txt"}
    skipped = [m for m in install.log_messages() if m.endswith("路径过长，已跳过")]
    assert len(skipped) == 2, install.log_messages()
    assert not os.path.exists(install.shortcut), "the uninstall stopped before the shortcut"


def test_two_starts_at_once_leave_each_copy_its_data_file(installs, display, tray):
    install = standard_install(installs, "double_start")
    # As a double click made twice: the second start comes while the first is still relaunching.
    starts = [install.start_remover(display) for _ in range(2)]
    for start in starts:
        assert start.wait(120) == 0, "a start did not end with exit code 0"
    assert wait_until(lambda: len(install.new_copies()) == 2, 120), install.new_copies()
    assert gui.find(*WIZARD, wait_ms=120000), "no wizard"
    copies = [os.path.join(removerinstall.temp_folder(), copy) for copy in sorted(install.new_copies())]
    held = {os.path.basename(copy): sorted(os.listdir(copy)) for copy in copies}
    assert all(names == ["remover.dat", "remover.exe"] for names in held.values()), held
    exit_code = gui.watch_exit(*WIZARD, 300000)
    assert uninstall_and_close(install, exit_code) == 0
    assert install.files() - {"log2.log"} == {"unlisted.txt"}


def test_programs_of_the_clients_names_outside_the_install_keep_running_through_the_uninstall(installs, display,
                                                                                                tray):
    install = standard_install(installs, "elsewhere")
    # In the listed folder "data": it goes once the program has been ended.
    own = winenv.start_idle_standin(os.path.join(install.folder, "data"), "openvpn.exe")
    # A VPN of the user's own, a folder whose name begins with the install folder's, and a client
    # of another install, which the wizard neither asks about nor ends.
    others = {"another program's openvpn.exe": (os.path.join(install.parent, "OtherVPN elsewhere"), "openvpn.exe"),
              "a local.exe beside the install folder": (install.folder + "2", "local.exe"),
              "the vemo.exe of another install": (os.path.join(install.parent, "vemo elsewhere copy"), "vemo.exe")}
    processes = {}
    try:
        for what, (folder, name) in others.items():
            processes[what] = winenv.start_idle_standin(folder, name)
        exit_code = open_wizard(install, display)
        # The wizard stops the install's programs after it has asked about a running client.
        assert wait_until(lambda: own.poll() is not None or gui.find(*PROMPT), 60), \
            "the install's own openvpn.exe still runs"
        assert not gui.find(*PROMPT), "the wizard asks about a client that runs outside the install folder"
        assert own.poll() is not None, "the install's own openvpn.exe still runs"
        for what in others:
            assert processes[what].poll() is None, what + " was ended as the wizard opened"
        assert uninstall_and_close(install, exit_code, tray) == 0
        for what in others:
            assert processes[what].poll() is None, what + " was ended by the uninstall"
        assert install.files() - {"log2.log"} == {"unlisted.txt"}
    finally:
        for process in [own, *processes.values()]:
            winenv.end_process(process)
        for folder, _ in others.values():
            shutil.rmtree(folder, ignore_errors=True)


def test_an_uninstall_ends_a_running_update_of_the_install_and_its_files_stay_gone(installs, display, tray):
    install = standard_install(installs, "during_update")
    updater = os.path.join(install.folder, "Updater")
    os.makedirs(updater)
    shutil.copy(os.path.join(winenv.DIST_DIR, "update.exe"), updater)
    install.write_list(["vemo.exe", "vemo.exe.config", "data", "lang/zh-CN.txt", "lang", "Updater", "remover.exe",
                        "remover.dat"])
    # Larger than the downloader's file buffer (1 MB): the download is seen under way on disk.
    patch = clientinstall.make_zip({"vemo.exe": os.urandom(2 * 1024 * 1024), "data/nodes.json": b"new nodes"})
    downfile = os.path.join(updater, "downfile")
    with httpserver.LoopbackServer(stall_limit=600) as http:
        http.add_file("p.zip", patch)
        versions = clientinstall.version_list([(http.url("/held/during_update/p.zip"), clientinstall.md5_of(patch), "")])
        update = clientinstall.Running('"%s" %s' % (removerinstall.win(os.path.join(updater, "update.exe")), versions),
                                       600000, {"DISPLAY": display})
        try:
            # The download's new file, which takes the archive's place when the transfer ends.
            assert wait_until(lambda: clientinstall.downloading(downfile), 180), \
                "the update's download did not start: the updater %s, the launcher printed %r; log: %r; files: %r" % (
                    "runs" if update.running() else "has ended", update.output(), install.log_messages(), install.files())
            exit_code = open_wizard(install, display)
            assert update.running(), "opening the wizard ended the update"
            assert uninstall_and_close(install, exit_code, tray) == 0
            ended_by_the_uninstall = not update.running()
            # An update that still ran would now finish.
            http.release("during_update")
            assert update.wait(300) == 0
        finally:
            update.kill()
    assert install.files() - {"log2.log"} == {"unlisted.txt"}, "%r; log: %r" % (install.files(), install.log_messages())
    assert "更新成功" not in install.log_messages(), install.log_messages()
    assert ended_by_the_uninstall, "the update outlived the uninstall"


def test_system_libraries_planted_in_the_install_folder_are_never_loaded(installs, display, tray, monkeypatch):
    monkeypatch.setenv("WINEDLLOVERRIDES", winenv.PLANTED_LIBRARY_OVERRIDES)
    install = standard_install(installs, "planted")
    winenv.plant_libraries(install.folder)
    # The first start relaunches from a folder of its own below TEMP, whose wizard removes the client.
    assert uninstall_and_close(install, open_wizard(install, display), tray) == 0
    assert winenv.loaded_libraries(install.folder) == [], install.log_messages()
    assert install.files() - {"log2.log"} == {"unlisted.txt", *winenv.PLANTABLE_LIBRARIES}
