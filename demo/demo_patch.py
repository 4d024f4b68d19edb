"""Shows the updater's data path on a sample patch: a loopback HTTPS server (test certificate
authority trusted in the build's wine prefix) serves a patch archive, patch_tool.exe downloads it,
checks its MD5 digest and unpacks it; then the same with a digest that does not match.

    python3 demo/demo_patch.py BUILD_DIR
"""
import hashlib
import io
import os
import sys
import tempfile
import zipfile

BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
HERE = os.path.dirname(os.path.abspath(__file__))
os.environ.setdefault("VEMO_BUILD_DIR", BUILD_DIR)
os.environ.setdefault("VEMO_WINE_RUN", os.path.join(BUILD_DIR, "wine-run.sh"))
os.environ.setdefault("VEMO_SUPPORT_DIR", os.path.join(BUILD_DIR, "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

import httpserver  # noqa: E402
import testca  # noqa: E402
import winenv  # noqa: E402

TOOL = os.path.join(BUILD_DIR, "demo", "patch_tool.exe")


def sample_patch():
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("vemo.exe", b"MZ sample client " * 4096)
        z.writestr("config/节点列表.json", '{"nodes": ["上海", "广州"]}'.encode("utf-8"))
        z.writestr("lang/zh-CN.txt", "版本 3.2.1\r\n".encode("utf-8"))
    return data.getvalue()


def run_tool(url, digest, folder):
    result = winenv.run(TOOL, url, digest, winenv.windows_path(folder), timeout=120)
    sys.stdout.write(result.stdout.decode("utf-8", "replace").replace("\r", ""))
    return result.returncode


def main():
    certs = testca.trusted_certificates()
    patch = sample_patch()
    digest = hashlib.md5(patch).hexdigest()
    with httpserver.LoopbackServer(tls=certs.server) as https, tempfile.TemporaryDirectory() as tmp:
        https.add_file("vemo/3.2.1/patch_3.2.1.zip", patch)
        url = https.url("/vemo/3.2.1/patch_3.2.1.zip")

        print("-- a patch whose digest matches")
        code = run_tool(url, digest, os.path.join(tmp, "good"))
        print("exit code", code)
        staged = os.path.join(tmp, "good", "staging")
        for root, _, files in os.walk(staged):
            for name in sorted(files):
                path = os.path.join(root, name)
                print("  staged", os.path.relpath(path, staged), os.path.getsize(path), "bytes")

        print("-- the same archive announced with another digest")
        code = run_tool(url, "0" * 32, os.path.join(tmp, "tampered"))
        print("exit code", code, "- nothing unpacked:",
              not os.path.exists(os.path.join(tmp, "tampered", "staging")))


if __name__ == "__main__":
    main()
