"""update.exe bringing a client up to date: the real program under Wine, patches served over HTTP
and HTTPS from 127.0.0.1, the client's folder, log and processes read back afterwards."""
import io
import os
import shutil
import signal
import subprocess
import time
import zipfile

import pytest

from winenv import wait_until

import clientinstall
import httpserver
import removerinstall
import testca
import winenv
from clientinstall import RECORD, TEMPORARY_NAME, ClientInstall, make_zip, md5_of, version_list

STANDIN = os.path.join(winenv.SUPPORT_DIR, "client_standin.exe")
WINDOW_CREATED = "更新窗口创建完成"


def read(path):
    with open(path, "rb") as f:
        return f.read()


@pytest.fixture(scope="module")
def servers():
    certs = testca.trusted_certificates()
    with httpserver.LoopbackServer() as http, httpserver.LoopbackServer(tls=certs.server) as https:
        yield http, https


def start_client(install, lifetime_ms=600000):
    """The installed client program running (as the user left it); the wine process of it."""
    env = dict(os.environ, **install.environment({"VEMO_CLIENT_LIFETIME_MS": str(lifetime_ms)}))
    return subprocess.Popen([winenv.WINE_RUN, os.path.join(install.client, "vemo.exe")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)



def test_two_patches_replace_the_client_files_and_the_client_starts_again(servers):
    http, https = servers
    install = ClientInstall("success")
    install.install_client_program()
    install.write_client({"data/a.txt": b"old a", "data/keep.txt": b"kept", "readme.txt": b"old readme"})
    running_client = start_client(install)
    assert wait_until(lambda: install.client_starts(), 180), \
        "the client stand-in did not start: it " + winenv.process_state(running_client)
    new_client = read(STANDIN) + b"\0new version"
    first = make_zip({"vemo.exe": new_client, "data/a.txt": b"new a", "data/节点/列表.json": "上海,广州".encode()})
    second = make_zip({"readme.txt": b"new readme", "lang/zh-CN/说明.txt": "版本 3.2.1".encode()})
    http.add_file("v1/patch_1.zip", first)
    https.add_file("v2/patch_2.zip", second)

    code = install.run_update(version_list([
        (http.url("/v1/patch_1.zip"), md5_of(first), "<p>修复若干问题</p>"),
        (https.url("/v2/patch_2.zip"), md5_of(second), "<p>新增线路</p><p>优化速度</p>"),
    ]))

    assert code == 0
    assert install.client_files() == {
        "vemo.exe": new_client, "data/a.txt": b"new a", "data/keep.txt": b"kept", "data/节点/列表.json": "上海,广州".encode(),
        "readme.txt": b"new readme", "lang/zh-CN/说明.txt": "版本 3.2.1".encode()}
    assert not os.path.exists(install.downfile)
    assert install.log_messages() == ["准备更新", WINDOW_CREATED, "主程序所在文件夹:Client", "更新成功"]
    assert running_client.wait(60) is not None, "the running client was not stopped"
    # Started again from the folder above the updater's, with its own name as its argument text.
    assert wait_until(lambda: len(install.client_starts()) == 2, 180)
    command_line, _ = install.client_starts()[1]
    assert command_line.endswith(" vemo.exe")
    assert command_line.lower().startswith('"c:\\games\\success\\client\\')


def test_archive_already_downloaded_with_its_digest_is_used_without_a_request(servers):
    http, _ = servers
    install = ClientInstall("reuse")
    patch = make_zip({"config.ini": b"new"})
    os.makedirs(install.downfile)
    with open(os.path.join(install.downfile, "reused.zip"), "wb") as f:
        f.write(patch)
    before = len(http.requests)

    code = install.run_update(version_list([(http.url("/gone/reused.zip"), md5_of(patch), "")]))

    assert code == 0
    assert install.client_files() == {"config.ini": b"new"}
    assert http.requests[before:] == []
    assert install.log_messages()[-1] == "更新成功"


def test_a_failed_first_download_is_tried_once_more_after_three_seconds(servers):
    http, _ = servers
    install = ClientInstall("retry")
    patch = make_zip({"a.dll": b"fresh"})
    http.add_file("retry/p.zip", patch)
    path = "/fail-first/1/retry/p.zip"
    before = len(http.requests)

    code = install.run_update(version_list([(http.url(path), md5_of(patch), "")]))

    assert code == 0
    assert install.client_files() == {"a.dll": b"fresh"}
    assert http.requests[before:] == [path, path]
    first, second = http.request_times[before:]
    assert 2.8 <= second - first < 20, "the second try came %.2f s after the first" % (second - first)
    messages = install.log_messages()
    assert messages[:3] == ["准备更新", WINDOW_CREATED, "主程序所在文件夹:Client"]
    assert messages[3].startswith("第一次下载失败,[GetLastError()=") and messages[3].endswith("]")
    assert messages[4:] == ["更新成功"]


def test_what_an_earlier_run_left_in_the_staging_folder_never_reaches_the_client(servers):
    http, _ = servers
    install = ClientInstall("leftover")
    os.makedirs(install.staging)
    with open(os.path.join(install.staging, "patch.zip"), "wb") as f:
        f.write(make_zip({"stale.txt": b"from an earlier run"}))
    with open(os.path.join(install.staging, "earlier.txt"), "wb") as f:
        f.write(b"unpacked by an earlier run")
    patch = make_zip({"new.txt": b"new"})
    http.add_file("leftover/p.zip", patch)

    assert install.run_update(version_list([(http.url("/leftover/p.zip"), md5_of(patch), "")])) == 0

    assert install.client_files() == {"new.txt": b"new"}


def test_a_patch_without_entries_unpacks_to_nothing_and_the_next_one_goes_on(servers):
    http, _ = servers
    install = ClientInstall("noentries")
    empty = make_zip({})
    assert len(empty) == 22, "not the end record alone: %r" % empty
    patch = make_zip({"bin/a.dll": b"new a"})
    http.add_file("noentries/empty.zip", empty)
    http.add_file("noentries/p.zip", patch)

    code = install.run_update(version_list([(http.url("/noentries/empty.zip"), md5_of(empty), ""),
                                            (http.url("/noentries/p.zip"), md5_of(patch), "")]))

    assert install.log_messages() == ["准备更新", WINDOW_CREATED, "主程序所在文件夹:Client", "更新成功"]
    assert code == 0
    assert install.client_files() == {"bin/a.dll": b"new a"}
    assert not os.path.exists(install.downfile)


def test_a_patch_zip_that_a_patch_brings_reaches_the_client(servers):
    http, _ = servers
    install = ClientInstall("ownpatchzip")
    own = make_zip({"inner.txt": b"packed by the patch's maker"})
    patch = make_zip({"patch.zip": own, "a.txt": b"new a"})
    http.add_file("ownpatchzip/p.zip", patch)

    assert install.run_update(version_list([(http.url("/ownpatchzip/p.zip"), md5_of(patch), "")])) == 0

    assert install.client_files() == {"patch.zip": own, "a.txt": b"new a"}
    assert install.log_messages()[-1] == "更新成功"


@pytest.mark.parametrize("argument_text", ["", "   "], ids=["nothing", "blanks"])
def test_without_a_version_list_the_updater_only_logs_and_ends(argument_text):
    install = ClientInstall("empty")
    install.write_client({"a.txt": b"a"})

    code = winenv.run_exact(install.command_line("") + argument_text, timeout_ms=120000)

    assert code == 0
    assert install.log_messages() == ["准备更新"]
    assert install.client_files() == {"a.txt": b"a"}
    assert not os.path.exists(install.downfile)


def test_removing_a_download_folder_with_paths_beyond_max_path_leaves_the_current_folder_alone(servers):
    http, _ = servers
    install = ClientInstall("cwd")
    # Files of the client that the patch does not list.
    markers = {"a.txt": b"client a", "bin/core.dll": b"core", "config/user.ini": b"[user]\r\nname=lurin\r\n",
               "data/cache.db": b"cache", "res/skin.png": b"\x89PNG skin"}
    install.write_client(markers)
    install.install_client_program()
    deep = "d" * 212 + "/deep.txt"
    staged, placed = (install.win(os.path.join(folder, *deep.split("/"))) for folder in (install.staging, install.client))
    temporary = placed.rsplit("\\", 1)[0] + "\\~vemo000000000000.tmp"  # the new file written beside it
    assert len(staged) > 260 and len(placed) < 260 and len(temporary) < 260, (len(staged), len(placed))
    patch = make_zip({deep: b"deep", "readme.txt": b"new readme"})
    http.add_file("cwd/p.zip", patch)
    # The client starts its updater from its own folder: a program started so has it as its current folder.
    client_env = {"VEMO_CLIENT_LIFETIME_MS": "0"}
    client = '"%s"' % install.win(os.path.join(install.client, "vemo.exe"))
    assert winenv.run_exact(client, env=install.environment(client_env), cwd=install.client) == 0
    assert install.client_starts() == [(client, install.win(install.client))]

    install.update_to_success(version_list([(http.url("/cwd/p.zip"), md5_of(patch), "")]), env=client_env,
                              cwd=install.client)

    expected = dict(markers, **{"vemo.exe": read(STANDIN), deep: b"deep", "readme.txt": b"new readme"})
    assert install.client_files() == expected, install.state()
    assert not os.path.exists(install.downfile), install.state()


def test_names_stored_in_the_chinese_code_page_replace_the_right_files_on_a_western_system(servers):
    http, _ = servers
    install = ClientInstall("cp936", client_name="Lurin加速器")
    names = ["数据/配置.txt", "说明.txt", "bin/加速.dll"]
    install.write_client({name: ("旧 " + name).encode() for name in names})
    new = {name: ("新 " + name).encode() for name in names}
    patch = make_zip(new, name_encoding="gbk")
    with zipfile.ZipFile(io.BytesIO(patch)) as archive:
        assert not any(entry.flag_bits & clientinstall.UTF8_NAME_FLAG for entry in archive.infolist())
    assert all(name.encode("gbk") in patch and name.encode() not in patch for name in names)
    http.add_file("cp936/p.zip", patch)

    # wine under C.UTF-8 runs in the Western code page 1252.
    install.update_to_success(version_list([(http.url("/cp936/p.zip"), md5_of(patch), "")]),
                              env={"VEMO_WINE_LANG": "C.UTF-8"})

    assert install.client_files() == new, install.state()
    assert install.log_messages() == ["准备更新", WINDOW_CREATED, "主程序所在文件夹:Lurin加速器", "更新成功"]


def test_a_download_folder_that_cannot_go_whole_is_logged_with_what_stayed(servers):
    http, _ = servers
    install = ClientInstall("keptdown")
    install.write_client({"a.txt": b"old a"})
    patch = make_zip({"a.txt": b"new a"})
    http.add_file("keptdown/p.zip", patch)
    with install.read_only_with_another_name(install.downfile, "linked.txt", b"kept") as (kept, outside):
        install.update_to_success(version_list([(http.url("/keptdown/p.zip"), md5_of(patch), "")]))

        assert install.client_files() == {"a.txt": b"new a"}, install.state()
        assert install.log_messages()[3:] == [
            "[%s]删除失败,err=5" % install.win(kept),
            "下载目录[%s]未能完全删除" % install.win(install.downfile),
            "更新成功"], install.state()
        assert sorted(os.listdir(install.downfile)) == ["linked.txt"], install.state()
        assert not os.stat(outside).st_mode & 0o222, "the file outside lost its read-only attribute"


def test_files_of_any_name_beside_a_replaced_file_reach_the_client(servers):
    http, _ = servers
    install = ClientInstall("beside")
    install.write_client({"a.txt": b"old a", "b.txt": b"old b", "b.txt.vemo-new": b"the client's own"})
    long_name = "n" * 251 + ".txt"
    install.write_client({long_name: b"old long"})
    # Names a replacement's temporary file once took: the target's name and ".vemo-new".
    patch = make_zip({"a.txt.vemo-new": b"the patch's own", "a.txt": b"new a", "b.txt": b"new b",
                      long_name: b"new long"})
    http.add_file("beside/p.zip", patch)

    install.update_to_success(version_list([(http.url("/beside/p.zip"), md5_of(patch), "")]))

    assert install.client_files() == {"a.txt": b"new a", "a.txt.vemo-new": b"the patch's own", "b.txt": b"new b",
                                      "b.txt.vemo-new": b"the client's own", long_name: b"new long"}, install.state()


def read_only_zip(files):
    """A ZIP archive of {name: bytes} whose entries carry the read-only attribute, as made on
    Windows from a checkout whose files are read-only."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            entry = zipfile.ZipInfo(name, date_time=time.localtime()[:6])
            entry.create_system = 0
            entry.external_attr = 0x01  # FILE_ATTRIBUTE_READONLY
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, content)
    return data.getvalue()


def test_a_file_a_patch_marks_read_only_is_replaced_by_the_next_patch_and_by_later_updates(servers):
    http, _ = servers
    install = ClientInstall("readonly")
    install.write_client({"a.txt": b"old a"})
    first, second = read_only_zip({"a.txt": b"first a"}), read_only_zip({"a.txt": b"second a"})
    third = make_zip({"a.txt": b"third a"})
    for name, patch in (("p1.zip", first), ("p2.zip", second), ("p3.zip", third)):
        http.add_file("readonly/" + name, patch)

    install.update_to_success(version_list([(http.url("/readonly/p1.zip"), md5_of(first), ""),
                                            (http.url("/readonly/p2.zip"), md5_of(second), "")]))
    assert install.client_files() == {"a.txt": b"second a"}, install.state()
    install.update_to_success(version_list([(http.url("/readonly/p3.zip"), md5_of(third), "")]))

    assert install.client_files() == {"a.txt": b"third a"}, install.state()
    assert os.stat(os.path.join(install.client, "a.txt")).st_mode & 0o200, "a.txt was left read-only"


def infozip_archive(folder, files, locale, name_encoding=None):
    """The archive (bytes) that Info-ZIP's zip makes under locale of {name: bytes}, written below
    folder (with the names' bytes in name_encoding), checked to be as zip writes it on Unix: names
    without the UTF-8 flag, made on Unix. zip stores each name's bytes as they are on disk."""
    source = os.path.join(folder, "patch")
    winenv.write_files(source, files, name_encoding)
    archive = os.path.join(folder, "p.zip")
    made = subprocess.run(["zip", "-r", archive, "."], cwd=source, capture_output=True,
                          env=dict(os.environ, LANG=locale, LC_ALL=locale))
    assert made.returncode == 0, made.stderr
    patch = read(archive)
    with zipfile.ZipFile(io.BytesIO(patch)) as stored:
        entries = stored.infolist()
    assert all(not entry.flag_bits & clientinstall.UTF8_NAME_FLAG and entry.create_system == 3 for entry in entries)
    return patch


def test_an_archive_that_zip_makes_on_linux_with_chinese_names_replaces_the_right_files(servers, tmp_path):
    http, _ = servers
    install = ClientInstall("infozip")
    names = ["data/节点/列表.json", "更新/配置.ini"]
    install.write_client({name: ("旧 " + name).encode() for name in names})
    new = {name: ("新 " + name).encode() for name in names}
    patch = infozip_archive(str(tmp_path), new, "C.UTF-8")
    assert all(name.encode() in patch for name in names)
    http.add_file("infozip/p.zip", patch)

    install.update_to_success(version_list([(http.url("/infozip/p.zip"), md5_of(patch), "")]),
                              env={"VEMO_WINE_LANG": "zh_CN.UTF-8"})

    assert install.client_files() == new, install.state()


def test_an_archive_that_zip_makes_on_linux_with_gbk_names_replaces_the_right_files(servers, tmp_path):
    http, _ = servers
    install = ClientInstall("infozipgbk")
    names = ["停止.txt", "数据/停止.txt", "伟业.dll", "说明.txt"]
    install.write_client({"停止.txt": b"old"})
    new = {name: b"new %d" % number for number, name in enumerate(names)}
    # The names' GBK bytes on disk, as a GBK locale has them (the archive is the same under C).
    patch = infozip_archive(str(tmp_path), new, "C", name_encoding="gbk")
    assert all(name.encode("gbk") in patch and name.encode() not in patch for name in names)
    # What misleads a reader that judges each name alone: some GBK names are valid UTF-8 as well.
    assert "停止.txt".encode("gbk").decode("utf-8") == "\u0363\u05b9.txt"
    http.add_file("infozipgbk/p.zip", patch)

    install.update_to_success(version_list([(http.url("/infozipgbk/p.zip"), md5_of(patch), "")]),
                              env={"VEMO_WINE_LANG": "zh_CN.UTF-8"})

    assert install.client_files() == new, install.state()


def writing(install):
    """The new files being written in the client's folder."""
    names = os.listdir(install.client) if os.path.isdir(install.client) else []
    return [name for name in names if TEMPORARY_NAME.fullmatch(name)]


def update_processes(install):
    """The Unix processes of this install's update.exe, in this test's prefix (other test runs may
    have an install of the same name in theirs)."""
    found = subprocess.run(["pgrep", "-f", r"Games\\%s\\Client\\Updater\\update\.exe" % os.path.basename(install.root)],
                           capture_output=True, text=True)
    ours = []
    for pid in found.stdout.split():
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + winenv.prefix()).encode() in environment:
            ours.append(int(pid))
    return ours


def test_what_a_killed_update_left_while_writing_is_gone_after_the_next_update_of_another_list(servers):
    http, _ = servers
    install = ClientInstall("killed")
    big = os.urandom(128 * 1024 * 1024)
    install.write_client({"vemo.dat": b"old"})
    first = make_zip({"vemo.dat": big})
    http.add_file("killed/p1.zip", first)
    left = []
    # The update is killed while it writes the new vemo.dat beside the old one; a kill that came
    # too late is tried again.
    for attempt in range(5):
        running = install.start_update(version_list([(http.url("/killed/p1.zip"), md5_of(first), "")]))
        try:
            pids = []
            assert wait_until(lambda: pids.extend(update_processes(install)) or pids or not running.running(), 180), \
                "update.exe did not start: %r" % running.output()
            assert wait_until(lambda: writing(install) or not running.running(), 300, step=0.002), "no new file appeared"
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
        finally:
            running.kill()
        left = writing(install)
        if left:
            break
        install.write_client({"vemo.dat": b"old"})
    assert left, "the update was never caught while writing: %s" % install.state()
    assert os.path.exists(os.path.join(install.root, RECORD))
    second = make_zip({"other.txt": b"another list"})
    http.add_file("killed/p2.zip", second)

    install.update_to_success(version_list([(http.url("/killed/p2.zip"), md5_of(second), "")]))

    assert [name for name in os.listdir(install.client) if TEMPORARY_NAME.fullmatch(name)] == [], install.state()
    assert install.client_files()["other.txt"] == b"another list"


def test_what_a_killed_update_left_and_another_program_held_through_the_next_update_goes_in_a_later_one(servers):
    http, _ = servers
    install = ClientInstall("heldleftover")
    install.write_client({"vemo.dat": b"old"})
    # What an update killed while it wrote vemo.dat leaves: the new file and the record naming it.
    left = os.path.join(install.client, "~vemo0123456789ab.tmp")
    os.makedirs(install.downfile)
    with open(os.path.join(install.root, RECORD), "wb") as f:
        f.write(("\\\\?\\%s\r\n" % install.win(left)).encode("utf-16-le"))
    # A virus scanner holds it open, without sharing, through the next update.
    scanner = subprocess.Popen([winenv.WINE_RUN, os.path.join(winenv.SUPPORT_DIR, "idle_standin.exe"),
                                install.win(left), "600000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert wait_until(lambda: os.path.exists(left), 60), "the file was not taken: its holder " + \
            winenv.process_state(scanner)
        first = make_zip({"vemo.dat": b"new"})
        http.add_file("heldleftover/p1.zip", first)
        install.update_to_success(version_list([(http.url("/heldleftover/p1.zip"), md5_of(first), "")]))
    finally:
        winenv.end_process(scanner)

    assert os.path.exists(left)
    assert install.tree(install.downfile) == {os.path.basename(RECORD)}, install.state()
    with open(os.path.join(install.root, RECORD), "rb") as f:
        assert install.win(left) in f.read().decode("utf-16-le"), "the record forgot what it could not remove"
    second = make_zip({"other.txt": b"another list"})
    http.add_file("heldleftover/p2.zip", second)

    install.update_to_success(version_list([(http.url("/heldleftover/p2.zip"), md5_of(second), "")]))

    assert not os.path.exists(left), install.state()
    assert not os.path.exists(install.downfile)
    assert install.client_files() == {"vemo.dat": b"new", "other.txt": b"another list"}


def test_programs_of_the_clients_names_outside_its_folder_keep_running_through_an_update(servers):
    http, _ = servers
    install = ClientInstall("elsewhere")
    install.write_client({"a.txt": b"old a"})
    temp = removerinstall.temp_folder()
    copy = os.path.join(temp, "vemo-remover-00000000000000e1")
    stray = os.path.join(temp, "vemo-elsewhere")
    ended = {"the client's openvpn.exe": (install.client, "openvpn.exe"),
             "the client's local.exe below its folder": (os.path.join(install.client, "bin"), "local.exe"),
             "the uninstaller's relaunch copy": (copy, "remover.exe")}
    # A VPN of the user's own; a folder whose name begins with the client folder's; an uninstaller
    # copy in TEMP that is no relaunch copy.
    kept = {"another program's openvpn.exe": (os.path.join(install.root, "OtherVPN"), "openvpn.exe"),
            "a local.exe beside the client folder": (install.client + "2", "local.exe"),
            "a remover.exe elsewhere in TEMP": (stray, "remover.exe")}
    processes = {}
    try:
        for what, (folder, name) in {**ended, **kept}.items():
            processes[what] = winenv.start_idle_standin(folder, name)
        patch = make_zip({"a.txt": b"new a"})
        http.add_file("elsewhere/p.zip", patch)

        install.update_to_success(version_list([(http.url("/elsewhere/p.zip"), md5_of(patch), "")]))

        for what in ended:
            assert wait_until(lambda: processes[what].poll() is not None, 60), what + " still runs"
        for what in kept:
            assert processes[what].poll() is None, what + " was ended"
        assert install.client_files()["a.txt"] == b"new a"
    finally:
        for process in processes.values():
            winenv.end_process(process)
        for folder in (copy, stray, install.client + "2"):
            shutil.rmtree(folder, ignore_errors=True)


def test_system_libraries_planted_beside_the_updater_are_never_loaded(servers):
    _, https = servers
    install = ClientInstall("planted")
    install.write_client({"a.txt": b"old a"})
    winenv.plant_libraries(install.updater)
    patch = make_zip({"a.txt": b"new a"})
    # Over HTTPS: the certificate store (crypt32) and libcurl's random numbers (bcrypt) are used.
    https.add_file("planted/p.zip", patch)

    install.update_to_success(version_list([(https.url("/planted/p.zip"), md5_of(patch), "")]),
                              env={"WINEDLLOVERRIDES": winenv.PLANTED_LIBRARY_OVERRIDES})

    assert winenv.loaded_libraries(install.updater) == [], install.state()
    assert install.client_files() == {"a.txt": b"new a"}
