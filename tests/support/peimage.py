"""A Windows program or library file read as data, without running anything: its sections, imports,
delay imports, exports and resources. Enough of the PE format for the checks of the programs, on
either architecture, on any host."""
import struct

RT_ICON_GROUP = 14
RT_VERSION = 16
RT_MANIFEST = 24

# Section flags.
EXECUTABLE = 0x20000000


class PeImage:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        data = self.data
        header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[header:header + 4] != b"PE\0\0":
            raise ValueError("%s is no PE file" % path)
        self.machine, count, _, _, _, optional_size = struct.unpack_from("<HHIIIH", data, header + 4)
        optional = header + 24
        self.wide = struct.unpack_from("<H", data, optional)[0] == 0x20B
        self.image_base = struct.unpack_from("<Q" if self.wide else "<I", data, optional + (24 if self.wide else 28))[0]
        directories = optional + (112 if self.wide else 96)
        directory_count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(directory_count)]
        self.sections = []
        table = optional + optional_size
        for i in range(count):
            name, size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            flags = struct.unpack_from("<I", data, table + 40 * i + 36)[0]
            self.sections.append({"name": name.rstrip(b"\0").decode("ascii", "replace"), "size": size,
                                  "address": address, "raw_size": raw_size, "raw_offset": raw_offset, "flags": flags})
        self.pointer = 8 if self.wide else 4

    # Addresses ---------------------------------------------------------------------------------

    def section_of(self, rva):
        for section in self.sections:
            if section["address"] <= rva < section["address"] + max(section["size"], section["raw_size"]):
                return section
        return None

    def offset(self, rva):
        """The file offset of rva, or None when no section holds it in the file."""
        for section in self.sections:
            if section["address"] <= rva < section["address"] + section["raw_size"]:
                return section["raw_offset"] + rva - section["address"]
        return None

    def read(self, rva, size):
        at = self.offset(rva)
        return None if at is None else self.data[at:at + size]

    def text(self, rva):
        """The NUL-terminated ASCII text at rva, or None."""
        at = self.offset(rva)
        if at is None:
            return None
        end = self.data.find(b"\0", at)
        if end < 0 or end - at > 512:
            return None
        try:
            return self.data[at:end].decode("ascii")
        except UnicodeDecodeError:
            return None

    def pointer_at(self, rva):
        raw = self.read(rva, self.pointer)
        return None if raw is None or len(raw) < self.pointer else struct.unpack("<Q" if self.wide else "<I", raw)[0]

    def is_executable(self, address):
        """True when address (a virtual address, the image based where the file says) lies in an
        executable section."""
        section = self.section_of(address - self.image_base) if address >= self.image_base else None
        return bool(section and section["flags"] & EXECUTABLE)

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    # Imports and exports -----------------------------------------------------------------------

    def _thunk_names(self, rva):
        names = []
        while True:
            thunk = self.pointer_at(rva)
            if not thunk:
                return names
            by_ordinal = thunk >> (63 if self.wide else 31)
            names.append("#%d" % (thunk & 0xFFFF) if by_ordinal else self.text(thunk + 2))
            rva += self.pointer

    def imports(self):
        """[(DLL name, [function names], address table's RVA)] of the import directory."""
        found = []
        rva, _ = self.directory(1)
        while rva:
            names, _, _, dll, addresses = struct.unpack_from("<IIIII", self.read(rva, 20))
            if not dll:
                break
            found.append((self.text(dll), self._thunk_names(names or addresses), addresses))
            rva += 20
        return found

    def loader_filled(self):
        """The RVAs of every import slot the loader fills from the import directory."""
        slots = set()
        for _, functions, addresses in self.imports():
            slots.update(addresses + i * self.pointer for i in range(len(functions)))
        return slots

    def delay_imports(self):
        """{DLL name (lower case): [function names]} of the delay-load descriptors. GNU ld leaves the
        delay import directory empty, so descriptors (RVA-based, attributes 1) are also found by their
        shape: a DLL name, a module handle, an address table and a name table, all inside the image."""
        found = {}
        data = self.data
        for at in range(0, len(data) - 32, 4):
            attributes, name, module, addresses, names = struct.unpack_from("<5I", data, at)
            if attributes != 1 or self.offset(name) is None or self.offset(names) is None:
                continue
            if self.section_of(module) is None or self.section_of(addresses) is None:
                continue
            dll = self.text(name)
            if dll and dll.lower().endswith(".dll"):
                found[dll.lower()] = self._thunk_names(names)
        return found

    def exports(self):
        """The names the file exports."""
        rva, _ = self.directory(0)
        if not rva:
            return set()
        count, _, names = struct.unpack_from("<III", self.read(rva + 24, 12))
        return {self.text(struct.unpack_from("<I", self.read(names + 4 * i, 4))[0]) for i in range(count)}

    # Resources ---------------------------------------------------------------------------------

    def resources(self):
        """{(type, name): bytes} of the first language of each resource; a type or name given by
        text is that text, one given by number the number."""
        base, _ = self.directory(2)
        found = {}
        if not base:
            return found

        def entries(rva):
            _, _, _, _, named, numbered = struct.unpack_from("<IIHHHH", self.read(base + rva, 16))
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.read(base + rva + 16 + 8 * i, 8))
                if key & 0x80000000:
                    length = struct.unpack_from("<H", self.read(base + (key & 0x7FFFFFFF), 2))[0]
                    key = self.read(base + (key & 0x7FFFFFFF) + 2, 2 * length).decode("utf-16-le")
                yield key, target

        for kind, kind_target in entries(0):
            for name, name_target in entries(kind_target & 0x7FFFFFFF):
                _, language_target = next(entries(name_target & 0x7FFFFFFF))
                data_rva, size = struct.unpack_from("<II", self.read(base + language_target, 8))
                found[(kind, name)] = self.read(data_rva, size)
        return found


def version_info(block):
    """The version block's strings {table: {name: text}}, its translations [(language, code page)]
    and its fixed file and product versions ("a.b.c.d"), as Windows reads a VS_VERSIONINFO."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end_key = at + 6
        while block[end_key:end_key + 2] != b"\0\0":
            end_key += 2
        key = block[at + 6:end_key].decode("utf-16-le")
        value = (end_key + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        children = (value + value_bytes + 3) & ~3
        return key, block[value:value + value_bytes], children, at + length

    def children(start, end):
        while start < end:
            child = node(start)
            yield child
            start = (child[3] + 3) & ~3

    key, fixed, first_child, end = node(0)
    if key != "VS_VERSION_INFO":
        raise ValueError("no version block")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("the fixed file information has no signature")

    def dotted(high, low):
        return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

    strings, translations = {}, []
    for name, _, inner, inner_end in children(first_child, end):
        if name == "StringFileInfo":
            for table, _, entries_start, table_end in children(inner, inner_end):
                strings[table] = {entry: value.decode("utf-16-le").rstrip("\0")
                                  for entry, value, _, _ in children(entries_start, table_end)}
        elif name == "VarFileInfo":
            for var, value, _, _ in children(inner, inner_end):
                if var == "Translation":
                    translations += [struct.unpack_from("<HH", value, i) for i in range(0, len(value) - 3, 4)]
    return {"strings": strings, "translations": translations, "file_version": dotted(file_ms, file_ls),
            "product_version": dotted(product_ms, product_ls)}
