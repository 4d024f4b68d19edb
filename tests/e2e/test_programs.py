"""The shipped programs as files, read without running any of them (so these checks hold for the
32-bit programs also on a host that cannot run them): what kind of program each is, what it imports
and how every function it calls gets its address, and its resources (version block, icon group,
manifest, skin archive)."""
import glob
import io
import os
import re
import struct
import subprocess
import zipfile

import pytest

import peimage
import winenv

ARCH = os.environ.get("VEMO_ARCH", "i686")
TOOL_PREFIX = ("i686" if ARCH == "i686" else "x86_64") + "-w64-mingw32-"
MACHINE = 0x14C if ARCH == "i686" else 0x8664
# Wine's own PE files of this architecture: installed with wine32 (i386) or wine64 also where the host
# cannot run them.
WINE_DLL_FOLDER = "i386-windows" if ARCH == "i686" else "x86_64-windows"

# System libraries that Windows pins as known DLLs (the loader takes them from the system folder,
# whatever lies beside the program), and ntdll.dll, which is in every process before anything else:
# the only ones the programs may import. Nothing of the build's own tool chain (libstdc++,
# libwinpthread, libgcc) may be needed beside the program.
KNOWN_DLLS = {"advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
              "shlwapi.dll", "user32.dll", "ws2_32.dll", "ntdll.dll"}
# Functions a Windows 7 SP1 without its updates lacks: a program that imports one does not start there.
NEWER_THAN_WINDOWS_7 = {"SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory"}
# The functions each program looks up by name at run time, by library: those of libraries that are no
# known DLLs (loaded from the system folder only) and the one a Windows 7 may lack.
RESOLVED = {
    "update.exe": {"crypt32.dll": {"CertOpenSystemStoreA", "CertCloseStore", "CertEnumCertificatesInStore",
                                   "CertFreeCertificateContext", "CertGetEnhancedKeyUsage", "CertGetIntendedKeyUsage"},
                   "bcrypt.dll": {"BCryptGenRandom"},
                   "kernel32.dll": {"SetDefaultDllDirectories"}},
    "remover.exe": {"kernel32.dll": {"SetDefaultDllDirectories"}},
}
# Of those, the ones called through import slots of the program's own, filled at the first call.
OWN_SLOTS = {"update.exe": RESOLVED["update.exe"]["crypt32.dll"], "remover.exe": set()}
# Import slots that MinGW's C run-time fills itself, for functions an older msvcrt.dll lacks.
RUN_TIME_SLOTS = {"rand_s", "__acrt_iob_func", "___lc_codepage_func", "___mb_cur_max_func"}

PROGRAMS = {
    "update.exe": {"FileDescription": "update 应用程序", "ProductName": "update 应用程序", "InternalName": "update",
                   "OriginalFilename": "update.exe", "FileVersion": "2020, 12, 9, 1", "ProductVersion": "1, 1, 0, 0"},
    "remover.exe": {"FileDescription": "remover 应用程序", "ProductName": "remover 应用程序", "InternalName": "remover",
                    "OriginalFilename": "remover.exe", "FileVersion": "2020, 10, 14, 1", "ProductVersion": "1, 0, 1, 1"},
}
# The unstripped program each shipped one is stripped from.
TWINS = {"update.exe": "UpdateWnd/update.exe", "remover.exe": "CustomInstall/remover.exe"}
SKIN_ENTRIES = {
    "update.exe": {"MainWnd.xml", "bk/child_wnd_bk.png", "bk/title_logo.png", "bk/unins_pro_bk.png",
                   "btn/chat_official_btn.png", "btn/close_btn.png", "btn/download_new_version_btn.png"},
    "remover.exe": {"main.xml", "bk/main_bk.png", "bk/title_logo.png", "bk/unins_pro_bk.png", "bk/unins_end_lab.png",
                    "bk/child_wnd_bk.png", "btn/nor_btn.png", "btn/hot_btn.png", "btn/close_btn.png",
                    "btn/download_new_version_btn.png", "btn/chat_official_btn.png"},
}


def shipped(name):
    return peimage.PeImage(os.path.join(winenv.DIST_DIR, name))


def twin_path(name):
    return os.path.join(winenv.BUILD_DIR, TWINS[name])


def symbols(path):
    """{name: (type letter, value)} of a program's symbol table, as nm reads it."""
    listing = winenv.checked(subprocess.run([TOOL_PREFIX + "nm", path], capture_output=True, text=True)).stdout
    found = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found[parts[2]] = (parts[1], int(parts[0], 16))
    return found


def bare_name(symbol):
    """The function's own name of a linker symbol: "__imp__CertCloseStore@8" and "_CertCloseStore@8"
    on 32-bit Windows, "__imp_CertCloseStore" and "CertCloseStore" on 64-bit."""
    name = symbol[len("__imp_"):] if symbol.startswith("__imp_") else symbol
    if ARCH == "i686":
        name = re.sub(r"@\d+$", "", name[1:] if name.startswith("_") else name)
    return name


# Programs with symbols whose calls are checked: the twins, and the test programs of this build
# (the drawing, the prompt and the certificate store are called from them as from the programs).
CHECKED_FILES = sorted(TWINS.values()) + sorted(
    os.path.relpath(path, winenv.BUILD_DIR) for path in glob.glob(os.path.join(winenv.BUILD_DIR, "tests", "*", "*.exe")))


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_program_is_a_stripped_gui_program_of_this_build(name):
    image = shipped(name)
    assert image.machine == MACHINE, "machine %#x" % image.machine
    subsystem = struct.unpack_from("<H", image.data, struct.unpack_from("<I", image.data, 0x3C)[0] + 24 + 68)[0]
    assert subsystem == 2, "not a Windows GUI program (subsystem %d)" % subsystem
    symbol_count = struct.unpack_from("<I", image.data, struct.unpack_from("<I", image.data, 0x3C)[0] + 16)[0]
    assert symbol_count == 0, "the program is not stripped"


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_the_shipped_program_is_its_twin_without_symbols(name):
    image, twin = shipped(name), peimage.PeImage(twin_path(name))
    assert symbols(twin_path(name)), "the twin has no symbols"

    # Stripping writes the resource section anew; every other section keeps its place and bytes.
    def laid_out(pe):
        return [(s["name"], s["address"], s["size"],
                 pe.data[s["raw_offset"]:s["raw_offset"] + s["raw_size"]] if s["name"] != ".rsrc" else b"")
                for s in pe.sections if not s["name"].startswith("/")]
    assert laid_out(image) == laid_out(twin)
    assert image.resources() == twin.resources()


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_program_imports_only_known_system_dlls_and_nothing_windows_7_lacks(name):
    image = shipped(name)
    imports = {dll.lower(): functions for dll, functions, _ in image.imports()}
    assert imports and set(imports) <= KNOWN_DLLS, set(imports) - KNOWN_DLLS
    assert not NEWER_THAN_WINDOWS_7 & set(imports.get("kernel32.dll", [])), NEWER_THAN_WINDOWS_7 & set(imports["kernel32.dll"])
    # Delay-loaded libraries are looked for where the loader looks when the program starts, and a
    # delay import library's stub can be lost in the link: none at all.
    assert image.delay_imports() == {}


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_every_function_resolved_at_run_time_is_looked_up_by_a_name_wine_exports(name):
    image = shipped(name)
    for dll, functions in RESOLVED[name].items():
        assert dll.encode("utf-16-le") in image.data.lower(), "%s does not name %s" % (name, dll)
        wine_dlls = glob.glob("/usr/lib/*/wine/%s/%s" % (WINE_DLL_FOLDER, dll))
        assert wine_dlls, "wine's %s of %s is not installed" % (dll, WINE_DLL_FOLDER)
        exported = peimage.PeImage(wine_dlls[0]).exports()
        for function in sorted(functions):
            assert b"\0" + function.encode("ascii") + b"\0" in image.data, "%s does not name %s" % (name, function)
            assert function in exported, "wine's %s does not export %s" % (wine_dlls[0], function)


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_the_programs_own_import_slots_are_the_ones_resolved_at_run_time(name):
    image, found = peimage.PeImage(twin_path(name)), symbols(twin_path(name))
    filled = image.loader_filled()
    own = {bare_name(symbol) for symbol, (_, value) in found.items()
           if symbol.startswith("__imp_") and value - image.image_base not in filled}
    assert own - RUN_TIME_SLOTS == OWN_SLOTS[name]


@pytest.mark.parametrize("path", CHECKED_FILES)
def test_every_function_the_program_calls_has_code_behind_it(path):
    """A function symbol that resolved to an absolute 0, or an import slot that neither the loader
    fills nor starts at code, sends the first call to no code at all."""
    full = os.path.join(winenv.BUILD_DIR, path)
    image, found = peimage.PeImage(full), symbols(full)
    slots = {symbol: value for symbol, (_, value) in found.items() if symbol.startswith("__imp_")}
    called = {bare_name(symbol) for symbol in slots}
    absolute_zero = sorted(symbol for symbol, (kind, value) in found.items()
                           if kind in "Aa" and value == 0 and (bare_name(symbol) in called or
                                                               (ARCH == "i686" and re.match(r"^_\w+@\d+$", symbol))))
    assert absolute_zero == [], "functions at the absolute address 0"
    filled = image.loader_filled()
    nowhere = sorted("%s holds %#x" % (symbol, image.pointer_at(value - image.image_base) or 0)
                     for symbol, value in slots.items()
                     if value - image.image_base not in filled
                     and not image.is_executable(image.pointer_at(value - image.image_base) or 0))
    assert nowhere == [], "import slots that start at no code"


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_program_carries_its_version_block_icon_manifest_and_skin(name):
    resources = shipped(name).resources()
    version = peimage.version_info(resources[(peimage.RT_VERSION, 1)])
    strings = version["strings"]["080404b0"]
    assert {key: strings.get(key) for key in PROGRAMS[name]} == PROGRAMS[name]
    assert version["translations"] == [(0x0804, 1200)]
    assert version["file_version"] == PROGRAMS[name]["FileVersion"].replace(", ", ".")
    assert version["product_version"] == PROGRAMS[name]["ProductVersion"].replace(", ", ".")
    group = resources[(peimage.RT_ICON_GROUP, 101)]
    assert struct.unpack_from("<H", group, 4)[0] == 13
    manifest = resources[(peimage.RT_MANIFEST, 1)].decode("utf-8")
    assert 'level="requireAdministrator"' in manifest and 'uiAccess="false"' in manifest
    assert 'name="Microsoft.Windows.Common-Controls"' in manifest and 'version="6.0.0.0"' in manifest
    assert ('processorArchitecture="x86"' if ARCH == "i686" else 'processorArchitecture="amd64"') in manifest
    skin = resources[("ZIPRES", 102)]
    with zipfile.ZipFile(io.BytesIO(skin)) as archive:
        entries = archive.infolist()
        assert SKIN_ENTRIES[name] <= {entry.filename for entry in entries}
        assert all(entry.flag_bits & 1 for entry in entries), "every skin entry is encrypted"
