"""The loopback test server's routes, read with Python's own HTTP client."""
import http.client
import socket
import ssl

import pytest

import httpserver
import testca

BODY = bytes(range(256)) * 200


@pytest.fixture(scope="module")
def server():
    with httpserver.LoopbackServer(stall_limit=10) as s:
        s.add_file("dir/a.bin", BODY)
        s.add_redirect("/r/a.bin", "file:///C:/x.bin", code=301)
        yield s


def get(server, path, context=None):
    if context:
        conn = http.client.HTTPSConnection("127.0.0.1", server.port, timeout=10, context=context)
    else:
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    conn.request("GET", path)
    return conn, conn.getresponse()


@pytest.mark.parametrize("path,status,length,body", [
    ("/dir/a.bin", 200, str(len(BODY)), BODY),
    ("/chunked/dir/a.bin", 200, None, BODY),
    ("/slow/1/dir/a.bin", 200, str(len(BODY)), BODY),
    ("/status/503/x", 503, "11", b"status 503\n"),
    ("/missing.bin", 404, "10", b"not found\n"),
])
def test_route_answers(server, path, status, length, body):
    conn, response = get(server, path)
    assert (response.status, response.getheader("Content-Length"), response.read()) == (status, length, body)
    conn.close()
    assert server.requests[-1] == path


def test_redirect_location_is_given_byte_for_byte(server):
    conn, response = get(server, "/r/a.bin")
    assert (response.status, response.getheader("Location")) == (301, "file:///C:/x.bin")
    conn.close()


def test_cut_closes_after_the_given_bytes(server):
    conn, response = get(server, "/cut/100/dir/a.bin")
    with pytest.raises(http.client.IncompleteRead) as error:
        response.read()
    assert error.value.partial == BODY[:100]
    conn.close()


def test_stall_sends_the_given_bytes_then_holds_until_the_server_stops():
    with httpserver.LoopbackServer(stall_limit=10) as s:
        s.add_file("a.bin", BODY)
        conn, response = get(s, "/stall/100/a.bin")
        assert response.read(100) == BODY[:100]
        conn.sock.settimeout(0.3)
        with pytest.raises(socket.timeout):
            response.read(1)
    conn.sock.settimeout(5)
    assert conn.sock.recv(1) == b""
    conn.close()


def test_held_moves_a_byte_at_a_time_until_released_then_sends_the_rest(server):
    conn, response = get(server, "/held/gate/dir/a.bin")
    before_the_gate = len(BODY) - 16 * 1024 + 2
    assert response.read(before_the_gate) == BODY[:before_the_gate]
    server.release("gate")
    assert response.read() == BODY[before_the_gate:]
    conn.close()


def test_https_with_the_test_authority():
    certs = testca.trusted_certificates()
    context = ssl.create_default_context(cafile=certs.ca_cert)
    with httpserver.LoopbackServer(tls=certs.server) as s:
        s.add_file("a.bin", BODY)
        conn, response = get(s, "/a.bin", context)
        assert response.read() == BODY
        conn.close()
