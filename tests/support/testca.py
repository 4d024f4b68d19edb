"""Test certificates for the loopback HTTPS servers, made with the `openssl` command.

One set holds:
- ``ca_cert``: a test certificate authority that the tests make trusted by adding it to the wine
  prefix's machine-wide ``ROOT`` store (the store our programs trust),
- ``server``: a server certificate for 127.0.0.1 and localhost (subjectAltName IP:127.0.0.1,
  DNS:localhost), signed by that authority,
- ``untrusted``: the same names, signed by a second authority that is never trusted,
- ``wrong_host``: signed by the trusted authority, but only for the name ``wrong-host.invalid``.
Each of ``server``, ``untrusted`` and ``wrong_host`` is a ``(cert_file, key_file)`` pair, ready for
``httpserver.LoopbackServer(tls=...)``.

Use:
    certs = testca.trusted_certificates()    # made once per build, CA installed in the prefix
    with httpserver.LoopbackServer(tls=certs.server) as https: ...

``trusted_certificates()`` keeps the set in ``$VEMO_BUILD_DIR/testca`` (made once per build) and
adds the authority to the build's prefix once (a marker file in the prefix remembers it; a new
prefix gets it again). Both steps hold a file lock, so parallel test runs (``ctest -j``) are safe,
and adding the same certificate again replaces it, so nothing piles up. ``make_certificates(folder)``
makes a fresh set in any folder without installing anything.
"""
import collections
import fcntl
import hashlib
import os
import subprocess

import winenv

Certificates = collections.namedtuple("Certificates", "folder ca_cert server untrusted wrong_host")

_DAYS = "3650"


def _openssl(*args, cwd):
    winenv.checked(subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, timeout=60))


def _make_ca(folder, name, subject):
    key, cert = name + ".key", name + ".pem"
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", _DAYS,
             "-subj", subject, "-keyout", key, "-out", cert,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "extendedKeyUsage=serverAuth",
             "-addext", "subjectKeyIdentifier=hash", cwd=folder)
    return key, cert


def _make_leaf(folder, name, ca, alt_names):
    ca_key, ca_cert = ca
    key, csr, cert, ext = name + ".key", name + ".csr", name + ".pem", name + ".ext"
    with open(os.path.join(folder, ext), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=" + alt_names + "\n")
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name,
             "-keyout", key, "-out", csr, cwd=folder)
    _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
             "-days", _DAYS, "-sha256", "-extfile", ext, "-out", cert, cwd=folder)
    return os.path.join(folder, cert), os.path.join(folder, key)


def make_certificates(folder):
    """Makes a fresh set of test certificates in folder (created when missing); returns Certificates."""
    os.makedirs(folder, exist_ok=True)
    trusted = _make_ca(folder, "test-ca", "/CN=vemo test CA")
    untrusted = _make_ca(folder, "untrusted-ca", "/CN=vemo untrusted test CA")
    loopback = "IP:127.0.0.1,DNS:localhost"
    return Certificates(
        folder=folder,
        ca_cert=os.path.join(folder, trusted[1]),
        server=_make_leaf(folder, "server", trusted, loopback),
        untrusted=_make_leaf(folder, "untrusted-server", untrusted, loopback),
        wrong_host=_make_leaf(folder, "wrong-host", trusted, "DNS:wrong-host.invalid"))


def _existing(folder):
    def pair(name):
        return os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    certs = Certificates(folder, os.path.join(folder, "test-ca.pem"), pair("server"),
                         pair("untrusted-server"), pair("wrong-host"))
    files = [certs.ca_cert, *certs.server, *certs.untrusted, *certs.wrong_host]
    return certs if all(os.path.isfile(p) for p in files) else None


def install_ca(ca_cert):
    """Adds ca_cert to the prefix's LOCAL_MACHINE ROOT store (harmless when it is there)."""
    winenv.run_helper(os.path.join(winenv.SUPPORT_DIR, "add_root_cert.exe"), winenv.windows_path(ca_cert), timeout=60)


def trusted_certificates():
    """The build's test certificates, with their authority trusted in the wine prefix the programs
    run in."""
    folder = os.path.join(winenv.BUILD_DIR, "testca")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        certs = _existing(folder) or make_certificates(folder)
        with open(certs.ca_cert, "rb") as f:
            fingerprint = hashlib.sha256(f.read()).hexdigest()[:16]
        marker = os.path.join(winenv.prefix(), ".vemo-test-ca-" + fingerprint)
        if not os.path.exists(marker):
            install_ca(certs.ca_cert)
            open(marker, "w").close()
    return certs
