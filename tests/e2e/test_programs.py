"""The shipped programs as files: what kind of program each is, what it imports, and its resources
(version block, icon group, manifest, skin archive), read back with res_probe.exe under Wine."""
import json
import os
import re
import struct
import subprocess
import zipfile
import io

import pytest

import winenv

ARCH = os.environ.get("VEMO_ARCH", "i686")
OBJDUMP = ("i686" if ARCH == "i686" else "x86_64") + "-w64-mingw32-objdump"
# DLLs every Windows has in its system folder; nothing of the build's own tool chain (libstdc++,
# libwinpthread, libgcc) may be needed beside the program.
SYSTEM_DLLS = {"advapi32.dll", "bcrypt.dll", "crypt32.dll", "gdi32.dll", "kernel32.dll", "msimg32.dll",
               "msvcrt.dll", "ole32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "ws2_32.dll", "version.dll",
               "comctl32.dll", "oleaut32.dll", "ntdll.dll"}

# System libraries that Windows pins as known DLLs (the loader takes them from the system folder,
# whatever lies beside the program), and ntdll.dll, which is in every process before anything else:
# the only ones the programs may import directly.
KNOWN_DLLS = {"advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
              "shlwapi.dll", "user32.dll", "ws2_32.dll", "ntdll.dll"}
# The system libraries they use that are no known DLLs: imported delay-loaded, so that they are
# loaded at their first call, once the entry function has limited the search to the system folder.
DELAY_LOADED = {"update.exe": {"bcrypt.dll", "crypt32.dll", "msimg32.dll"},
                "remover.exe": {"bcrypt.dll", "msimg32.dll"}}

PROGRAMS = {
    "update.exe": {"FileDescription": "update 应用程序", "ProductName": "update 应用程序", "InternalName": "update",
                   "OriginalFilename": "update.exe", "FileVersion": "2020, 12, 9, 1", "ProductVersion": "1, 1, 0, 0"},
    "remover.exe": {"FileDescription": "remover 应用程序", "ProductName": "remover 应用程序", "InternalName": "remover",
                    "OriginalFilename": "remover.exe", "FileVersion": "2020, 10, 14, 1", "ProductVersion": "1, 0, 1, 1"},
}
SKIN_ENTRIES = {
    "update.exe": {"MainWnd.xml", "bk/child_wnd_bk.png", "bk/title_logo.png", "bk/unins_pro_bk.png",
                   "btn/chat_official_btn.png", "btn/close_btn.png", "btn/download_new_version_btn.png"},
    "remover.exe": {"main.xml", "bk/main_bk.png", "bk/title_logo.png", "bk/unins_pro_bk.png", "bk/unins_end_lab.png",
                    "bk/child_wnd_bk.png", "btn/nor_btn.png", "btn/hot_btn.png", "btn/close_btn.png",
                    "btn/download_new_version_btn.png", "btn/chat_official_btn.png"},
}


def present(name):
    return os.path.exists(os.path.join(winenv.DIST_DIR, name))


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_program_is_a_gui_program_of_this_build_that_imports_only_system_dlls(name):
    path = os.path.join(winenv.DIST_DIR, name)
    headers = winenv.checked(subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True)).stdout
    assert ("file format pei-i386" if ARCH == "i686" else "file format pei-x86-64") in headers
    assert re.search(r"^Subsystem\s+00000002", headers, re.M), "not a Windows GUI program"
    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    assert imports and imports <= SYSTEM_DLLS, imports - SYSTEM_DLLS
    symbols = winenv.checked(subprocess.run([OBJDUMP, "-t", path], capture_output=True, text=True)).stdout
    assert "[  0](sec" not in symbols, "the program is not stripped"


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_program_carries_its_version_block_icon_manifest_and_skin(name, tmp_path):
    skin = tmp_path / "skin.zip"
    result = winenv.run_helper(os.path.join(winenv.SUPPORT_DIR, "res_probe.exe"),
                               winenv.windows_path(os.path.join(winenv.DIST_DIR, name)), winenv.windows_path(str(skin)))
    found = json.loads(result.stdout.decode("utf-8"))
    assert found["version"] == PROGRAMS[name]
    assert found["translation"] == [0x0804, 1200]
    assert found["file_version"] == PROGRAMS[name]["FileVersion"].replace(", ", ".")
    assert found["product_version"] == PROGRAMS[name]["ProductVersion"].replace(", ", ".")
    assert found["icon_group_101"] == 13
    manifest = found["manifest"]
    assert 'level="requireAdministrator"' in manifest and 'uiAccess="false"' in manifest
    assert 'name="Microsoft.Windows.Common-Controls"' in manifest and 'version="6.0.0.0"' in manifest
    assert ('processorArchitecture="x86"' if ARCH == "i686" else 'processorArchitecture="amd64"') in manifest
    assert found["skin_archive_102"] == skin.stat().st_size > 0
    with zipfile.ZipFile(io.BytesIO(skin.read_bytes())) as archive:
        entries = archive.infolist()
        assert SKIN_ENTRIES[name] <= {entry.filename for entry in entries}
        assert all(entry.flag_bits & 1 for entry in entries), "every skin entry is encrypted"


def delay_imports(data):
    """{DLL name: [function names]} of a PE file's delay-load descriptors. GNU ld leaves the delay
    import directory empty, so the descriptors (RVA-based, attributes 1) are found by their shape:
    a DLL name, a module handle, an address table and a name table, all inside the file's sections."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, header + 6)
    wide = struct.unpack_from("<H", data, header + 24)[0] == 0x20B
    table = header + 24 + optional_size
    # (size in memory, address, size in the file, offset in the file) of each section.
    mapped = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def in_image(rva):
        return any(address <= rva < address + max(size, raw_size) for size, address, raw_size, _ in mapped)

    def offset(rva):
        for _, address, raw_size, raw_offset in mapped:
            if address <= rva < address + raw_size:
                return raw_offset + rva - address
        return None

    def text(at):
        end = data.find(b"\0", at)
        return data[at:end].decode("ascii") if 0 <= at < end and end - at < 256 else None

    found = {}
    for at in range(0, len(data) - 32, 4):
        attributes, name, module, addresses, names = struct.unpack_from("<5I", data, at)
        if attributes != 1 or None in (offset(name), offset(names)) or not (in_image(module) and in_image(addresses)):
            continue
        try:
            dll = text(offset(name))
        except UnicodeDecodeError:
            continue
        if not dll or not dll.lower().endswith(".dll"):
            continue
        functions, entry = [], offset(names)
        while True:
            thunk = struct.unpack_from("<Q" if wide else "<I", data, entry)[0]
            if thunk == 0:
                break
            functions.append(text(offset(thunk) + 2) if offset(thunk) is not None else "#%x" % thunk)
            entry += 8 if wide else 4
        found[dll.lower()] = functions
    return found


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_program_imports_directly_only_known_system_dlls_and_delay_loads_the_others(name):
    path = os.path.join(winenv.DIST_DIR, name)
    headers = winenv.checked(subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True)).stdout
    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    assert imports <= KNOWN_DLLS, imports - KNOWN_DLLS
    with open(path, "rb") as f:
        delayed = delay_imports(f.read())
    assert set(delayed) == DELAY_LOADED[name], delayed
    for dll, functions in delayed.items():
        # The DLLs export undecorated names: a 32-bit stdcall name with its "@n" would not be found.
        assert functions and all(function and "@" not in function for function in functions), (dll, functions)
