"""A client installed in the build's wine prefix, with the real update.exe in its Updater folder,
for the updater's end-to-end tests:

    install = ClientInstall("success")        # C:\\Games\\success\\Client\\Updater\\update.exe
    install.write_client({"vemo.exe": b"old", "data/a.txt": b"old a"})
    code = install.run_update(version_list([(url, md5_of(archive), "<p>notes</p>")]))
    install.client_files()                     # {"vemo.exe": b"...", ...} without the Updater folder
    install.log_messages()                     # the messages of log2.log, time stamps checked

Each install has its own folder below C:\\Games (or \\Games of a drive the test maps), removed when
the test begins again. The updater's
single instance, its stop list and its processes are prefix-wide: tests that run update.exe hold
the CTest resource lock client_processes.
"""
import contextlib
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import zipfile

import winenv

STAMP = re.compile(r"^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]")


drive_c = winenv.drive_c


def md5_of(data):
    return hashlib.md5(data).hexdigest()


# A new file the updater is writing beside its place, until it takes the place.
TEMPORARY_NAME = re.compile(r"~vemo[0-9a-f]{12}\.tmp")
# The record of the new files being written, which an update that did not succeed leaves in the
# download folder (relative to the install's root).
RECORD = "Client/Updater/downfile/~vemo-temporary.lst"



def downloading(downfile, name=None):
    """True once data of a download has reached the disk in the download folder downfile: its new
    file (of the temporary form, until it takes the archive's place when the transfer ends) or the
    archive name itself."""
    for entry in os.scandir(downfile) if os.path.isdir(downfile) else []:
        if (entry.name == name or TEMPORARY_NAME.fullmatch(entry.name)) and entry.is_file() and entry.stat().st_size > 0:
            return True
    return False


# The general-purpose flag bit of an entry whose name is stored in UTF-8.
UTF8_NAME_FLAG = 0x800


class _NameInCodePage(zipfile.ZipInfo):
    """An entry whose name is stored in the code page name_encoding, without the UTF-8 flag, as
    archivers of that code page write it."""
    name_encoding = None

    # zipfile takes the stored name and the flag bits of both of an entry's records from here.
    def _encodeFilenameFlags(self):
        return self.filename.encode(self.name_encoding), self.flag_bits & ~UTF8_NAME_FLAG


def make_zip(files, name_encoding=None):
    """A ZIP archive (bytes) of {name: bytes}; names use "/" and may hold Chinese characters, stored
    in UTF-8 with its flag, or in name_encoding (e.g. "gbk") without it."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            if name_encoding:
                entry = _NameInCodePage(name, date_time=time.localtime()[:6])
                entry.name_encoding = name_encoding
                # Made on Windows, as the archivers of that code page make them.
                entry.create_system = 0
                entry.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(entry, content)
            else:
                archive.writestr(name, content)
    return data.getvalue()


def version_list(patches, flag="1"):
    """The updater's argument text for [(file_url, file_md5, content), ...]."""
    return json.dumps({"flag": flag, "version_list": [
        {"file_url": url, "file_md5": md5, "content": content} for url, md5, content in patches]},
        ensure_ascii=False)


class ClientInstall:
    def __init__(self, name, client_name="Client", drive=None):
        """drive: (letter, Unix folder) of the drive that holds Games (default: C: and drive_c())."""
        self.drive_letter, self.drive_root = drive or ("C", drive_c())
        self.root = os.path.join(self.drive_root, "Games", name)
        self.client = os.path.join(self.root, client_name)
        self.updater = os.path.join(self.client, "Updater")
        self.downfile = os.path.join(self.updater, "downfile")
        self.staging = os.path.join(self.downfile, client_name)
        self.log = os.path.join(self.client, "log2.log")
        # Outside the client's folder: how the client stand-in was started, one line per start.
        self.client_record = os.path.join(self.root, "client-starts.txt")
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.updater)
        shutil.copy(os.path.join(winenv.DIST_DIR, "update.exe"), self.updater)
        # The windows this install's updater shows, and no other test's.
        import gui
        gui.owner = self.win(os.path.join(self.updater, "update.exe"))

    # ---- paths ----
    def win(self, unix_path):
        return winenv.drive_path(unix_path, self.drive_letter, self.drive_root)

    @property
    def update_exe(self):
        return self.win(os.path.join(self.updater, "update.exe"))

    # ---- the client's files ----
    def write_client(self, files):
        winenv.write_files(self.client, files)

    @contextlib.contextmanager
    def read_only_with_another_name(self, folder, name, content):
        """A read-only file folder/name (folder made as needed) whose second name lies outside the
        client, in the install's root: deleting this name would take the attribute from the other,
        so the updater's deletes must leave it. Yields (its path, the outside path); the outside file
        is writable again afterwards."""
        outside = os.path.join(self.root, "outside-readonly.txt")
        with open(outside, "wb") as f:
            f.write(content)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        os.link(outside, path)
        os.chmod(outside, 0o444)
        try:
            yield path, outside
        finally:
            os.chmod(outside, 0o644)

    def install_client_program(self, name="vemo.exe"):
        """The client stand-in as the client's program: it records its starts in client_record."""
        shutil.copy(os.path.join(winenv.SUPPORT_DIR, "client_standin.exe"), os.path.join(self.client, name))

    def client_files(self, include_log=False):
        """{relative name with "/": bytes} of the client's folder, the Updater folder left out."""
        found = {}
        for folder, dirs, files in os.walk(self.client):
            if os.path.samefile(folder, self.client) and "Updater" in dirs:
                dirs.remove("Updater")
            for name in files:
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, self.client).replace(os.sep, "/")
                if relative == "log2.log" and not include_log:
                    continue
                with open(path, "rb") as f:
                    found[relative] = f.read()
        return found

    def tree(self, top=None):
        """Every file and folder below top (default: the install's root), as relative names."""
        return winenv.tree(top or self.root)

    def state(self):
        """The log's messages and every file and folder of the install, for a failure's message."""
        return "log2.log: %r; below %s: %r" % (self.log_messages(), self.root, sorted(self.tree()))

    def client_starts(self):
        """[(command line, current folder)] of every start of the client stand-in."""
        if not os.path.exists(self.client_record):
            return []
        with open(self.client_record, encoding="utf-8") as f:
            return [tuple(line.rstrip("\n").split("\t", 1)) for line in f if line.strip()]

    # ---- the log ----
    def log_messages(self):
        """The messages of log2.log in order; the file must be UTF-16LE with a byte-order mark and
        every line must carry a time stamp."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            data = f.read()
        assert data[:2] == b"\xff\xfe", "log2.log starts without its byte-order mark"
        text = data[2:].decode("utf-16-le")
        assert text.endswith("\r\n"), "log2.log does not end with a whole line"
        messages = []
        for line in text[:-2].split("\r\n"):
            assert STAMP.match(line), "line without time stamp: %r" % line
            messages.append(line[21:])
        return messages

    # ---- running the updater ----
    def environment(self, extra=None):
        env = {"VEMO_CLIENT_RECORD": self.win(self.client_record), "VEMO_CLIENT_LIFETIME_MS": "3000"}
        env.update(extra or {})
        return env

    def command_line(self, argument_text):
        return '"%s" %s' % (self.update_exe, argument_text) if argument_text else '"%s"' % self.update_exe

    def run_update(self, argument_text, timeout_ms=300000, env=None, cwd=None):
        """Runs update.exe with exactly this argument text (in the current folder cwd, see
        winenv.run_exact); its exit code."""
        return winenv.run_exact(self.command_line(argument_text), timeout_ms=timeout_ms,
                                env=self.environment(env), cwd=cwd)

    def start_update(self, argument_text, timeout_ms=600000, env=None, cwd=None):
        """Starts update.exe without waiting; a Running whose wait() gives the exit code."""
        return Running(self.command_line(argument_text), timeout_ms, self.environment(env), cwd)

    def update_to_success(self, argument_text, env=None, cwd=None, wait_s=300):
        """Runs update.exe as start_update does, for an update that must succeed: AssertionError with
        its exit code, what the launcher printed, the log and the install's files unless it ends
        with 0 and the log with "更新成功"."""
        running = self.start_update(argument_text, timeout_ms=wait_s * 1000, env=env, cwd=cwd)
        try:
            code = running.wait(wait_s + 60)
        finally:
            running.kill()
        assert code == 0 and self.log_messages()[-1:] == ["更新成功"], \
            "update.exe ended with %s, the launcher printed %r; %s" % (code, running.output(), self.state())


def finish_at_prompt(running, button, shot=None, display=None, wait_ms=300000):
    """Waits for the updater's prompt ("更新提示"), optionally photographs it, presses button (a
    client point, e.g. gui.PROMPT_OK) until the prompt has gone and returns the updater's exit
    code."""
    import gui
    prompt = gui.find("CMessageBoxExWnd", "更新提示", wait_ms=wait_ms)
    if prompt is None:
        running.kill()
        raise AssertionError("no prompt appeared")
    time.sleep(0.5)  # painted
    if shot:
        gui.screenshot(shot, display)
    if not gui.click_until_gone(("CMessageBoxExWnd", "更新提示"), button):
        running.kill()
        raise AssertionError("the prompt stays")
    return running.wait(180)


class Running:
    """update.exe started through the exact-command-line launcher, in the background."""

    def __init__(self, command_line, timeout_ms, env, cwd=None):
        self._command = tempfile.NamedTemporaryFile("wb", suffix=".cmd", delete=False)
        self._command.write(command_line.encode("utf-8"))
        self._command.close()
        self._out = tempfile.TemporaryFile()
        full_env = dict(os.environ)
        full_env.update(env)
        launcher = os.path.join(winenv.SUPPORT_DIR, "launch_exact.exe")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [winenv.WINE_RUN, launcher, winenv.windows_path(self._command.name), str(timeout_ms)],
            env=full_env, stdout=self._out, stderr=self._out, cwd=cwd)

    def wait(self, timeout=120):
        try:
            return self.process.wait(timeout)
        finally:
            if self.process.poll() is not None:
                os.unlink(self._command.name) if os.path.exists(self._command.name) else None

    def running(self):
        return self.process.poll() is None

    def output(self):
        """What the launcher printed so far (it says why when it fails itself)."""
        # Read without moving the offset the launcher shares with this file.
        fd = self._out.fileno()
        return os.pread(fd, os.fstat(fd).st_size, 0).decode("utf-8", "replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
