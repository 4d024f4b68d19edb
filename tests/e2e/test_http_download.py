"""CHttpDownloader against real HTTP and HTTPS servers on 127.0.0.1, through download_probe.exe."""
import json
import os

import pytest

import httpserver
import testca
import winenv

PROBE = os.path.join(winenv.SUPPORT_DIR, "download_probe.exe")
BODY = bytes(range(256)) * 300                 # 76,800 bytes
OTHER = b"redirect target " * 5000             # a different body, to see which one landed
BIG = os.urandom(4 * 1024 * 1024)
LOCAL_TEXT = b"a local file that must never be read as a download\n"


@pytest.fixture(scope="module")
def env(tmp_path_factory):
    certs = testca.trusted_certificates()
    local = tmp_path_factory.mktemp("local") / "local.bin"
    local.write_bytes(LOCAL_TEXT)
    local_url = "file:///" + winenv.windows_path(str(local)).replace("\\", "/")
    with httpserver.LoopbackServer() as http, \
            httpserver.LoopbackServer(tls=certs.server) as https, \
            httpserver.LoopbackServer(tls=certs.untrusted) as untrusted, \
            httpserver.LoopbackServer(tls=certs.wrong_host) as wrong_host:
        for server in (http, https, untrusted, wrong_host):
            server.add_file("a.bin", BODY)
            server.add_file("other.bin", OTHER)
            server.add_file("big.bin", BIG)
        http.add_redirect("/r/relative.bin", "/other.bin")
        http.add_redirect("/r/to-https.bin", https.url("/other.bin"), code=301)
        https.add_redirect("/r/to-http.bin", http.url("/other.bin"), code=307)
        http.add_redirect("/r/to-file.bin", local_url)
        yield {"http": http, "https": https, "untrusted": untrusted, "wrong_host": wrong_host,
               "local_url": local_url}


def probe(url, out, *options):
    result = winenv.run(PROBE, url, winenv.windows_path(str(out)), *options, timeout=180)
    assert result.returncode == 0, winenv.described(result)
    return json.loads(result.stdout.decode())


def content(path):
    return path.read_bytes() if path.exists() else None


# (name, server, path, expected file content)
FETCHED = [
    ("http_200", "http", "/a.bin", BODY),
    ("https_200", "https", "/a.bin", BODY),
    ("http_404_writes_no_body", "http", "/status/404/a.bin", b""),
    ("https_500_writes_no_body", "https", "/status/500", b""),
    ("relative_redirect", "http", "/r/relative.bin", OTHER),
    ("redirect_http_to_https", "http", "/r/to-https.bin", OTHER),
    ("redirect_https_to_http", "https", "/r/to-http.bin", OTHER),
    ("chunked", "http", "/chunked/a.bin", BODY),
    ("cut_short_keeps_what_arrived", "http", "/cut/1000/a.bin", BODY[:1000]),
]


@pytest.mark.parametrize("name,server,path,expected", FETCHED, ids=[c[0] for c in FETCHED])
def test_file_holds_what_the_server_sent(env, tmp_path, name, server, path, expected):
    out = tmp_path / "a.bin"
    seen = probe(env[server].url(path), out)
    assert seen["result"] is True
    assert (seen["transfer"] == 0) == (name in ("http_200", "https_200", "relative_redirect", "redirect_http_to_https",
                                                "redirect_https_to_http", "chunked"))
    assert content(out) == expected
    assert seen["user_data_ok"] and seen["calls"] >= 1
    assert seen["last_now"] == len(expected)


def test_https_by_host_name(env, tmp_path):
    out = tmp_path / "a.bin"
    assert probe(env["https"].url("/a.bin", host="localhost"), out)["result"] is True
    assert content(out) == BODY


def test_chunked_total_stays_unknown(env, tmp_path):
    seen = probe(env["http"].url("/chunked/a.bin"), tmp_path / "a.bin")
    assert seen["zero_total_calls"] == seen["calls"]
    assert seen["last_total"] == 0


def test_known_length_reaches_the_progress_function(env, tmp_path):
    seen = probe(env["http"].url("/a.bin"), tmp_path / "a.bin")
    assert seen["last_total"] == len(BODY)


def test_existing_file_is_replaced_not_extended(env, tmp_path):
    out = tmp_path / "a.bin"
    out.write_bytes(b"old content that is longer than nothing " * 4000)
    assert probe(env["http"].url("/other.bin"), out)["result"] is True
    assert content(out) == OTHER
    assert sorted(os.listdir(tmp_path)) == ["a.bin"], "the new file took the old one's place"


def test_a_file_held_without_delete_sharing_is_left_whole_and_nothing_is_fetched(env, tmp_path):
    out = tmp_path / "a.bin"
    old = b"old content that is longer than nothing " * 4000
    out.write_bytes(old)
    before = len(env["http"].requests)
    assert probe(env["http"].url("/other.bin"), out, "--hold-open")["result"] is False
    assert content(out) == old
    assert len(env["http"].requests) == before
    assert sorted(os.listdir(tmp_path)) == ["a.bin"]


def test_a_link_at_the_files_name_is_replaced_and_where_it_led_keeps_its_contents(env, tmp_path):
    outside = tmp_path / "outside" / "hosts"
    outside.parent.mkdir()
    outside.write_bytes(b"a file of the system")
    out = tmp_path / "downfile" / "p.zip"
    out.parent.mkdir()
    os.symlink(outside, out)
    assert probe(env["http"].url("/a.bin"), out)["result"] is True
    assert not os.path.islink(out)
    assert content(out) == BODY
    assert content(outside) == b"a file of the system"

def test_progress_function_stops_the_transfer(env, tmp_path):
    out = tmp_path / "big.bin"
    seen = probe(env["http"].url("/big.bin"), out, "--abort-first")
    assert seen["result"] is True
    assert seen["calls"] == 1
    assert len(content(out)) < len(BIG)


@pytest.mark.parametrize("server", ["untrusted", "wrong_host"])
def test_certificate_that_does_not_verify_is_refused(env, tmp_path, server):
    out = tmp_path / "a.bin"
    seen = probe(env[server].url("/a.bin"), out)
    assert seen["result"] is True
    assert content(out) == b""
    assert env[server].requests == []


def test_file_url_is_not_read(env, tmp_path):
    out = tmp_path / "a.bin"
    assert probe(env["local_url"], out)["result"] is True
    assert content(out) == b""


def test_redirect_to_file_url_is_not_followed(env, tmp_path):
    out = tmp_path / "a.bin"
    assert probe(env["http"].url("/r/to-file.bin"), out)["result"] is True
    assert content(out) == b""
    assert "/r/to-file.bin" in env["http"].requests


def test_missing_folder_fails_without_traffic(env, tmp_path):
    before = len(env["http"].requests)
    assert probe(env["http"].url("/a.bin"), tmp_path / "no-such-folder" / "a.bin")["result"] is False
    assert len(env["http"].requests) == before


# A disk that fills up: the folder is a tmpfs of 64 KiB. A body larger than the file buffer fails
# on a write during the transfer; a small one stays in the buffer until the file is closed, and
# fails there.
@pytest.mark.parametrize("name,size", [("fails_while_writing", len(BIG)), ("fails_at_the_close", len(BODY))])
def test_data_that_cannot_be_stored_fails_the_transfer(env, name, size):
    with winenv.small_tmpfs(64 * 1024) as folder:
        out = os.path.join(folder, "a.bin")
        seen = probe(env["http"].url("/big.bin" if size == len(BIG) else "/a.bin"), out)
        left = sorted(os.listdir(folder))
    assert seen["result"] is True
    assert seen["transfer"] == 23  # CURLE_WRITE_ERROR
    assert left == ["a.bin"], "what arrived takes the file's place, and nothing else stays"
