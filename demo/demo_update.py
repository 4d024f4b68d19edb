"""A real update of a sample client, in a fresh wine prefix: update.exe from the build's dist/
folder brings C:\\Games\\Lurin\\Client from version 3.2.0 to 3.2.2 with two patches served from
127.0.0.1 (one over HTTP, one over HTTPS with a test certificate authority the prefix trusts),
while a photograph of its window is taken during the download.

    python3 demo/demo_update.py BUILD_DIR        (the screenshot: BUILD_DIR/screenshots/demo_update.png)
"""
import os
import shutil
import subprocess
import sys
import time

from demoenv import BUILD_DIR, step

import clientinstall  # noqa: E402
import gui  # noqa: E402
import httpserver  # noqa: E402
import testca  # noqa: E402
import winenv  # noqa: E402


def show_files(install):
    for name, content in sorted(install.client_files().items()):
        print("     %-28s %7d bytes" % (name, len(content)))


def main():
    prefix = os.environ["VEMO_WINEPREFIX"]
    step("a fresh wine prefix: " + prefix)
    subprocess.run([winenv.WINE_RUN, "--fresh"], check=True)
    certs = testca.make_certificates(os.path.join(BUILD_DIR, "demo-certificates"))
    testca.install_ca(certs.ca_cert)

    install = clientinstall.ClientInstall("Lurin")
    install.install_client_program()
    install.write_client({"version.txt": b"3.2.0", "config/nodes.json": '{"nodes": ["上海"]}'.encode(),
                          "lang/zh-CN.txt": "版本 3.2.0".encode()})
    step("the sample client, version 3.2.0, in " + install.win(install.client))
    show_files(install)

    first = clientinstall.make_zip({"version.txt": b"3.2.1", "config/nodes.json": '{"nodes": ["上海", "广州"]}'.encode(),
                                    "config/节点说明.txt": "新增广州节点".encode()})
    second = clientinstall.make_zip({"version.txt": b"3.2.2", "lang/zh-CN.txt": "版本 3.2.2".encode(),
                                     "data/routes.bin": os.urandom(3 * 1024 * 1024)})
    with httpserver.LoopbackServer() as http, httpserver.LoopbackServer(tls=certs.server) as https, \
            gui.private_display() as display:
        http.add_file("vemo/3.2.1/patch.zip", first)
        https.add_file("vemo/3.2.2/patch.zip", second)
        patches = [
            (http.url("/vemo/3.2.1/patch.zip"), clientinstall.md5_of(first), "<p>新增广州节点</p>"),
            # Sent slowly, so the window can be seen at work.
            (https.url("/slow/40/vemo/3.2.2/patch.zip"), clientinstall.md5_of(second),
             "<p>修复了部分线路连接不稳定的问题</p><p>优化了加速节点的选择</p>"),
        ]
        client = subprocess.Popen([winenv.WINE_RUN, os.path.join(install.client, "vemo.exe")],
                                  env=dict(os.environ, **install.environment({"VEMO_CLIENT_LIFETIME_MS": "60000"})),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        step("the client runs; update.exe starts with two patches (3.2.1 over HTTP, 3.2.2 over HTTPS)")
        running = install.start_update(clientinstall.version_list(patches), env={"DISPLAY": display})
        shot = None
        archive = os.path.join(install.downfile, "patch.zip")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and running.running():
            if os.path.exists(archive) and 1024 * 1024 <= os.path.getsize(archive) < len(second):
                shot = gui.screenshot("demo_update", display)
                window = gui.find("CMainWnd", "更新窗口")
                if window:
                    # The window and a margin around it.
                    subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (
                        window["width"] + 40, window["height"] + 40, window["left"] - 20, window["top"] - 20),
                        "+repage", shot], check=False)
                break
            time.sleep(0.2)
        code = running.wait(180)
        print("     update.exe ended with exit code", code)
        print("     the client that was running", "was stopped" if client.poll() is not None else "still runs")
    step("the client's folder afterwards")
    show_files(install)
    print("     download folder left behind:", os.path.exists(install.downfile))
    step("log2.log")
    for message in install.log_messages():
        print("     " + message)
    starts = install.client_starts()
    step("the client was started again as: " + (starts[-1][0] if len(starts) > 1 else "(not started)"))
    if shot:
        step("the window during the download: " + shot)
    subprocess.run([winenv.WINE_RUN, "--kill"], check=False)
    return 0 if code == 0 and starts and len(starts) > 1 else 1


if __name__ == "__main__":
    sys.exit(main())
