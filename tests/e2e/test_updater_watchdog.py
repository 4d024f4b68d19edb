"""A download that stops moving: after a minute without a new byte the update window gives up,
logs how far it got, shows the download-failure prompt and the program ends with exit code 0. The
stalled transfer is stopped, and nothing is unpacked or replaced afterwards."""
import os
import re
import time

import gui
import httpserver
from clientinstall import ClientInstall, finish_at_prompt, make_zip, md5_of, version_list


def test_a_stalled_download_times_out_after_a_minute():
    archive = make_zip({"big.bin": os.urandom(1024 * 1024)})
    install = ClientInstall("stalled")
    install.write_client({"a.txt": b"old a"})
    with httpserver.LoopbackServer(stall_limit=300) as http, gui.private_display() as display:
        http.add_file("big.zip", archive)
        # A quarter of the archive, then silence with the connection open.
        running = install.start_update(version_list([(http.url("/stall/%d/big.zip" % (len(archive) // 4)),
                                                      md5_of(archive), "")]), env={"DISPLAY": display})
        prompt = gui.find("CMessageBoxExWnd", "更新提示", wait_ms=150000)
        shown = time.monotonic()
        code = finish_at_prompt(running, gui.PROMPT_OK)
    assert code == 0
    silent = shown - http.stalled_at[0]
    assert silent >= 57, "the prompt came %.1f s after the last byte" % silent
    messages = install.log_messages()
    assert messages[:3] == ["准备更新", "更新窗口创建完成", "主程序所在文件夹:Client"]
    assert len(messages) == 4 and re.fullmatch(r"下载进度在\[(2[0-9])%\]处超时", messages[3]), messages
    assert install.client_files() == {"a.txt": b"old a"}
    assert os.listdir(install.staging) == []
