"""The demonstration tool reads the sample version list the way the updater reads its command line."""
import os
import tempfile

import winenv

TOOL = os.path.join(winenv.DEMO_DIR, "versionlist_tool.exe")
SAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "demo", "sample-version-list.json")


def test_sample_list_is_accepted_with_its_patches():
    result = winenv.run(TOOL, winenv.windows_path(SAMPLE))
    assert result.returncode == 0, winenv.described(result)
    out = result.stdout.decode("utf-8")
    assert "正在为您更新至最新版本，共有2个补丁需要下载" in out
    assert "patch_3.2.1.zip" in out and "patch_3.2.2.zip" in out
    assert "新增网络诊断工具" in out


def test_flag_as_number_is_refused():
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        f.write('{"flag":1,"version_list":[]}')
    try:
        result = winenv.run(TOOL, winenv.windows_path(f.name))
        assert result.returncode == 1, winenv.described(result)
        assert b"refused" in result.stdout
    finally:
        os.unlink(f.name)
