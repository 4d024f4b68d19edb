"""The launcher hands a program its command line byte for byte, which wine's own start does not."""
import os
import tempfile

import pytest

import winenv

ECHO = os.path.join(winenv.SUPPORT_DIR, "cmdline_echo.exe")


@pytest.mark.parametrize("argument_text", [
    '{"flag":"1","version_list":[{"file_url":"http://127.0.0.1:8000/a.zip","file_md5":"x","content":"<p>修复</p>"}]}',
    '"{\\"flag\\":\\"1\\"}"',
    '  two  spaces and a trailing backslash\\',
    '',
])
def test_child_sees_exactly_the_given_command_line(argument_text):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "seen.txt")
        command_line = '"' + winenv.windows_path(ECHO) + '" ' + argument_text
        code = winenv.run_exact(command_line, env={"VEMO_ECHO_FILE": winenv.windows_path(out)})
        assert code == 0
        with open(out, encoding="utf-8") as f:
            assert f.read() == command_line


def test_exit_code_of_the_child_is_passed_on():
    code = winenv.run_exact('"' + winenv.windows_path(ECHO) + '"', env={"VEMO_ECHO_EXIT": "7"})
    assert code == 7


def test_missing_program_is_reported():
    assert winenv.run_exact('"C:\\no\\such\\program.exe" x') == 251
