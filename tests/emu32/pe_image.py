"""Reads a PE32 file into plain Python records: headers, sections, imports,
exports, base relocations, the TLS directory and the COFF symbol table.

Only what a 32-bit Windows loader needs is read; anything it cannot load
(a PE32+ file, an unknown relocation type) raises PeError.
"""

import hashlib
import struct
from dataclasses import dataclass, field

# Section characteristics.
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_READ = 0x40000000
SCN_MEM_WRITE = 0x80000000

FILE_RELOCS_STRIPPED = 0x0001
FILE_DLL = 0x2000

REL_BASED_ABSOLUTE = 0
REL_BASED_HIGHLOW = 3

DIR_EXPORT, DIR_IMPORT, DIR_BASERELOC, DIR_TLS = 0, 1, 5, 9


class PeError(Exception):
    pass


@dataclass
class Section:
    name: str
    rva: int
    virtual_size: int
    raw_offset: int
    raw_size: int
    characteristics: int

    @property
    def executable(self):
        return bool(self.characteristics & SCN_MEM_EXECUTE)

    @property
    def writable(self):
        return bool(self.characteristics & SCN_MEM_WRITE)


@dataclass
class Import:
    dll: str            # as written in the import directory, e.g. "KERNEL32.dll"
    name: str           # undecorated name, or "#<ordinal>"
    iat_rva: int        # where the loader stores the bound address


@dataclass
class TlsDirectory:
    start_va: int       # template data, as virtual addresses at the preferred base
    end_va: int
    index_va: int       # where the loader stores the TLS index
    callbacks_va: int   # zero-terminated array of callback addresses
    zero_fill: int


@dataclass
class PeImage:
    data: bytes
    image_base: int
    size_of_image: int
    size_of_headers: int
    entry_rva: int
    characteristics: int
    sections: list
    data_dirs: list                              # (rva, size) pairs
    imports: list = field(default_factory=list)
    exports: dict = field(default_factory=dict)  # name -> rva
    relocations: list = field(default_factory=list)  # rvas of HIGHLOW fix-ups
    tls: TlsDirectory = None
    symbols: dict = field(default_factory=dict)  # name -> rva (section symbols only)

    def read_rva(self, rva, size):
        """Bytes at an RVA as the file holds them (zero beyond raw data)."""
        if rva < self.size_of_headers:
            return self.data[rva:rva + size]
        for s in self.sections:
            if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size):
                off = rva - s.rva
                chunk = self.data[s.raw_offset + off:s.raw_offset + min(s.raw_size, off + size)] if off < s.raw_size else b""
                return chunk + bytes(size - len(chunk))
        raise PeError(f"RVA {rva:#x} lies in no section")

    def u32(self, rva):
        return struct.unpack("<I", self.read_rva(rva, 4))[0]

    def cstr(self, rva):
        out = bytearray()
        while True:
            chunk = self.read_rva(rva + len(out), 64)
            end = chunk.find(b"\0")
            if end >= 0:
                return bytes(out + chunk[:end]).decode("latin-1")
            out += chunk

    @property
    def has_relocations(self):
        return not (self.characteristics & FILE_RELOCS_STRIPPED) and self.data_dirs[DIR_BASERELOC][1] != 0

    def import_decorations(self):
        """Decorated import names from the symbol table, by IAT slot RVA:
        '_GetModuleFileNameA@12' for stdcall, '_malloc' for cdecl."""
        out = {}
        for name, rva in self.symbols.items():
            if name.startswith("__imp_"):
                out[rva] = name[len("__imp_"):]
        return out


_parsed = {}
_content_keys = {}


def content_key(data):
    """A digest of a file's bytes, remembered for the same bytes object:
    the caches of every process of one DLL are keyed by it."""
    known = _content_keys.get(id(data))
    if known is None or known[0] is not data:
        known = _content_keys[id(data)] = (data, hashlib.sha1(data).hexdigest())
    return known[1]


def parse_cached(data):
    """parse(), once per distinct file content."""
    key = content_key(data)
    if key not in _parsed:
        _parsed[key] = parse(data)
    return _parsed[key]


def parse(data):
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    machine, nsections, _, symtab_ptr, nsymbols, opt_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    if machine != 0x14C:
        raise PeError(f"machine {machine:#x} is not i386")
    opt = pe + 24
    if struct.unpack_from("<H", data, opt)[0] != 0x10B:
        raise PeError("not a PE32 optional header")
    entry_rva = struct.unpack_from("<I", data, opt + 16)[0]
    image_base = struct.unpack_from("<I", data, opt + 28)[0]
    size_of_image, size_of_headers = struct.unpack_from("<II", data, opt + 56)
    ndirs = struct.unpack_from("<I", data, opt + 92)[0]
    data_dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(min(ndirs, 16))]
    data_dirs += [(0, 0)] * (16 - len(data_dirs))

    sections = []
    sec = opt + opt_size
    for i in range(nsections):
        raw_name, vsize, rva, raw_size, raw_off = struct.unpack_from("<8sIIII", data, sec + 40 * i)
        chars = struct.unpack_from("<I", data, sec + 40 * i + 36)[0]
        sections.append(Section(raw_name.rstrip(b"\0").decode("latin-1"), rva, vsize, raw_off, raw_size, chars))

    img = PeImage(data, image_base, size_of_image, size_of_headers, entry_rva, characteristics, sections, data_dirs)
    _read_imports(img)
    _read_exports(img)
    _read_relocations(img)
    _read_tls(img)
    img.symbols = _read_symbols(data, symtab_ptr, nsymbols, sections)
    return img


def _read_imports(img):
    rva, size = img.data_dirs[DIR_IMPORT]
    if not rva:
        return
    desc = rva
    while True:
        lookup, _, _, name_rva, iat = struct.unpack("<IIIII", img.read_rva(desc, 20))
        if name_rva == 0 and iat == 0:
            break
        dll = img.cstr(name_rva)
        thunk = lookup or iat
        i = 0
        while True:
            entry = img.u32(thunk + 4 * i)
            if entry == 0:
                break
            if entry & 0x80000000:
                name = f"#{entry & 0xFFFF}"
            else:
                name = img.cstr(entry + 2)
            img.imports.append(Import(dll, name, iat + 4 * i))
            i += 1
        desc += 20


def _read_exports(img):
    rva, size = img.data_dirs[DIR_EXPORT]
    if not rva:
        return
    d = img.read_rva(rva, 40)
    ordinal_base, n_funcs, n_names, funcs, names, ordinals = struct.unpack_from("<IIIIII", d, 16)
    for i in range(n_names):
        name = img.cstr(img.u32(names + 4 * i))
        ordinal = struct.unpack("<H", img.read_rva(ordinals + 2 * i, 2))[0]
        img.exports[name] = img.u32(funcs + 4 * ordinal)


def _read_relocations(img):
    rva, size = img.data_dirs[DIR_BASERELOC]
    pos = rva
    while pos < rva + size:
        page, block = struct.unpack("<II", img.read_rva(pos, 8))
        if block < 8:
            break
        entries = struct.unpack(f"<{(block - 8) // 2}H", img.read_rva(pos + 8, block - 8))
        for e in entries:
            kind, off = e >> 12, e & 0xFFF
            if kind == REL_BASED_ABSOLUTE:
                continue
            if kind != REL_BASED_HIGHLOW:
                raise PeError(f"relocation type {kind} at {page + off:#x} is not a 32-bit one")
            img.relocations.append(page + off)
        pos += block


def _read_tls(img):
    rva, size = img.data_dirs[DIR_TLS]
    if not rva:
        return
    start, end, index, callbacks, zero_fill = struct.unpack("<IIIII", img.read_rva(rva, 20))
    img.tls = TlsDirectory(start, end, index, callbacks, zero_fill)


def _read_symbols(data, ptr, count, sections):
    """Section-relative COFF symbols as name -> RVA. MinGW keeps this table in
    unstripped images; it is where the decorated import names are found."""
    if not ptr or not count or ptr + 18 * count > len(data):
        return {}
    strings = ptr + 18 * count
    out = {}
    i = 0
    while i < count:
        raw, value, secnum, _, _, naux = struct.unpack_from("<8sIhHBB", data, ptr + 18 * i)
        if raw[:4] == b"\0\0\0\0":
            off = strings + struct.unpack_from("<I", raw, 4)[0]
            name = data[off:data.index(b"\0", off)].decode("latin-1")
        else:
            name = raw.rstrip(b"\0").decode("latin-1")
        if 1 <= secnum <= len(sections):
            out.setdefault(name, sections[secnum - 1].rva + value)
        i += 1 + naux
    return out
