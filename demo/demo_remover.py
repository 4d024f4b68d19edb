"""A real uninstall of a sample client, in the demo's fresh wine prefix (made by demo_update.py):
remover.exe from the build's dist/ folder, started from the install folder
"C:\\Program Files\\Lurin加速器", relaunches itself from a folder of its own below TEMP, asks about
the running client, and removes what remover.dat lists, the shortcut and the uninstall key while its
wizard is photographed.

    python3 demo/demo_remover.py BUILD_DIR     (screenshots: BUILD_DIR/screenshots/demo_remover_*.png)
"""
import os
import subprocess
import sys
import time

from demoenv import BUILD_DIR, step

import gui  # noqa: E402
import removerinstall  # noqa: E402
import winenv  # noqa: E402
from removerinstall import PROMPT, PROMPT_OK, UNINSTALL_BUTTON, WIZARD, CLOSE_BUTTON  # noqa: E402


def photograph(name, display):
    """The wizard (and what stands over it) with a margin, as BUILD_DIR/screenshots/<name>.png."""
    shot = gui.screenshot(name, display)
    window = gui.find(*WIZARD)
    if window:
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (window["width"] + 40, window["height"] + 40,
                                                                     window["left"] - 20, window["top"] - 20),
                        "+repage", shot], check=False)
    return shot


def main():
    install = removerinstall.FakeInstall("demo", folder_name="Lurin加速器")
    install.install_client_program()
    install.write_files({"version.txt": b"3.2.2", "config/nodes.json": b'{"nodes": []}',
                         "lang/zh-CN.txt": "版本 3.2.2".encode(), "user-notes.txt": b"not listed: stays"})
    install.write_list(["vemo.exe", "version.txt", "config", "lang", "remover.dat", "remover.exe"])
    install.register()
    step("the sample client in " + removerinstall.win(install.folder) + ", registered under " +
         removerinstall.UNINSTALL_KEY)
    for name in sorted(install.files()):
        print("     " + name)
    shots = []
    with gui.private_display() as display:
        client = install.start_client(display)
        winenv.wait_until(lambda: os.path.exists(install.record), 30)
        step("the client runs; remover.exe starts from the install folder")
        first = install.start_remover(display)
        if not gui.find(*PROMPT, wait_ms=60000):
            step("no prompt about the running client appeared")
            return 1
        print("     the first process ended with exit code", first.wait(60), "- its copy runs from",
              ", ".join("TEMP\\" + name for name in sorted(install.new_copies())))
        exit_code = gui.watch_exit(*PROMPT, 120000)
        time.sleep(0.5)
        shots.append(photograph("demo_remover_client_prompt", display))
        step("the wizard asks about the running client: 确定")
        gui.click_until_gone(PROMPT, PROMPT_OK)
        print("     the client", "was stopped" if client.wait(60) is not None else "still runs")
        gui.find(*WIZARD, wait_ms=60000)
        time.sleep(1)
        shots.append(photograph("demo_remover_start", display))
        step("立即卸载")
        # Pressed again should the wizard not have heeded the first press.
        gui.click_until(WIZARD, UNINSTALL_BUTTON, lambda: not install.key_present())
        time.sleep(1.5)
        shots.append(photograph("demo_remover_finished", display))
        gui.click_until_gone(WIZARD, CLOSE_BUTTON)
        code = exit_code()
        print("     the wizard ended with exit code", code)
    step("left in the install folder")
    for name in sorted(install.files()):
        print("     " + name)
    print("     shortcut left:", os.path.exists(install.shortcut), "- uninstall key left:", install.key_present())
    for key in removerinstall.EMULATION_KEYS:
        print("     %s\\remover.exe = %s" % (key, removerinstall.reg_query(key, "remover.exe")))
    step("pictures of the wizard: " + ", ".join(shots))
    subprocess.run([winenv.WINE_RUN, "--kill"], check=False)
    return 0 if code == 0 and not install.key_present() else 1


if __name__ == "__main__":
    sys.exit(main())
