"""Stand-ins for the DLL's imports, and the Windows behind them.

Every stand-in is declared with its DLL, its calling convention and its
argument count: stdcall (the callee removes the arguments) for KERNEL32 and
USER32, cdecl for msvcrt. The process turns each into a stub of x86 `ret n`
or `ret`, so the convention is carried out by real x86, and checks it
against the decorated import name the DLL's symbol table records
(`_GetModuleFileNameA@12`, `_malloc`).

Win32Model holds the state of the emulated system that the stand-ins share:
files, the profile store, the clipboard and global memory, kernel objects,
the C runtime's open files, and the plan of injected failures.
"""

import fnmatch
import os
import re
import struct
from collections import Counter, namedtuple
from dataclasses import dataclass

import codepage
import profile_ini
from crt_files import OpenFile, parse_mode
from errors import DllFault, Unmodelled
from heap import GMEM_MOVEABLE, GMEM_ZEROINIT
from process import CRT_DATA_BASE, OWN_CODE_BASE, PAGE
from vfs import PathError

# Win32 error codes.
ERROR_SUCCESS = 0
ERROR_FILE_NOT_FOUND = 2
ERROR_PATH_NOT_FOUND = 3
ERROR_ACCESS_DENIED = 5
ERROR_INVALID_HANDLE = 6
ERROR_NOT_ENOUGH_MEMORY = 8
ERROR_BAD_LENGTH = 24
ERROR_INVALID_PARAMETER = 87
ERROR_INSUFFICIENT_BUFFER = 122
ERROR_MOD_NOT_FOUND = 126
ERROR_PROC_NOT_FOUND = 127
ERROR_DISCARDED = 157
ERROR_NOT_LOCKED = 158
ERROR_TOO_MANY_POSTS = 298
ERROR_NOACCESS = 998
ERROR_NO_UNICODE_TRANSLATION = 1113
ERROR_CLIPBOARD_NOT_OPEN = 1418

# errno values of msvcrt.
ENOENT, EIO, EBADF, ENOMEM, EACCES, EINVAL = 2, 5, 9, 12, 13, 22

INVALID_HANDLE_VALUE = 0xFFFFFFFF
INFINITE = 0xFFFFFFFF
WAIT_TIMEOUT = 0x102
CF_TEXT = 1
CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8 = 0, 1, 3, 65001
WC_NO_BEST_FIT_CHARS = 0x400
WC_ERR_INVALID_CHARS = 0x80
MB_ERR_INVALID_CHARS = 0x8
FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE = 0x10, 0x20

# msvcrt FILE record: _ptr, _cnt, _base, _flag, _file, _charbuf, _bufsiz, _tmpfname.
FILE_SIZE = 32
_IOREAD, _IOWRT, _IOEOF, _IOERR, _IORW = 0x1, 0x2, 0x10, 0x20, 0x80

# An allocation at least this large can be made to fail ("malloc-large").
LARGE_ALLOCATION = 4096

# C runtime data at fixed places: _iob first in the writable pages.
IOB = CRT_DATA_BASE + PAGE
MB_CUR_MAX = CRT_DATA_BASE + 0x60

# Fake module handles of the system DLLs (never mapped).
SYSTEM_MODULES = {"kernel32.dll": 0x76000000, "user32.dll": 0x75000000, "msvcrt.dll": 0x74000000,
                  "ntdll.dll": 0x77000000}


@dataclass
class StandIn:
    dll: str
    name: str
    conv: str       # "stdcall", "cdecl" or "data"
    nargs: int
    func: object
    address: int = 0  # _initterm: the process's own x86 loop; data: where the data lives

    def matches(self, decorated):
        """Whether the DLL's decorated import name ("_Sleep@4", "_malloc")
        says the same calling convention. A cdecl name may be an alias
        ("_read" for msvcrt's _read), so only the @n suffix is compared."""
        _, at, size = decorated.partition("@")
        if self.conv == "stdcall":
            return at == "@" and size == str(4 * self.nargs)
        return at == ""

    def describe(self):
        return f"stdcall removing {4 * self.nargs} bytes" if self.conv == "stdcall" else self.conv


STANDINS = {}


def _register(dll, conv, nargs, names, address=0):
    def wrap(func):
        for name in names or (func.__name__,):
            STANDINS[(dll.lower(), name)] = StandIn(dll, name, conv, nargs, func, address)
        return func
    return wrap


def kernel32(nargs, *names):
    return _register("KERNEL32.dll", "stdcall", nargs, names)


def user32(nargs, *names):
    return _register("USER32.dll", "stdcall", nargs, names)


def msvcrt(nargs, *names):
    return _register("msvcrt.dll", "cdecl", nargs, names)


def msvcrt_data(name, address):
    STANDINS[("msvcrt.dll", name)] = StandIn("msvcrt.dll", name, "data", 0, None, address)


def _s32(v):
    return v - (1 << 32) if v & 0x80000000 else v


Injected = namedtuple("Injected", "name occurrence phase detail")


class FaultPlan:
    """Which occurrence of which fallible call fails: {"fopen": {1}, ...}.
    Each fallible call counts its occurrences; `fired` lists the failures
    that were actually injected, so that a case can tell it tested
    something."""

    def __init__(self, plan=None):
        self.plan = {k: set(v) for k, v in (plan or {}).items()}
        self.counts = Counter()
        self.fired = []     # Injected, in order
        self.phase = None   # set by a case: where in its story the process is

    def fails(self, name, detail=""):
        self.counts[name] += 1
        if self.counts[name] in self.plan.get(name, ()):
            self.fired.append(Injected(name, self.counts[name], self.phase, detail))
            return True
        return False


class Clipboard:
    def __init__(self):
        self.busy = False         # another program holds it open
        self.open_by = None       # thread id
        self.blocks = {}          # format -> GlobalBlock owned by the clipboard
        self.texts = []           # every CF_TEXT the clipboard received, in order

    @property
    def text(self):
        block = self.blocks.get(CF_TEXT)
        return None if block is None else block.text


class Win32Model:
    def __init__(self, files, module_path="C:\\sim\\meter.dll", exe_path="C:\\sim\\host.exe", faults=None):
        self.files = files
        self.module_path = module_path
        self.exe_path = exe_path
        self.faults = faults or FaultPlan()
        self.proc = None
        self.log = []                # fopen, global-memory and clipboard calls, in order
        self.clipboard = Clipboard()
        self.find_handles = {}
        self.objects = {}            # kernel handle -> semaphore state
        self.critical_sections = {}  # address -> [owner tid or None, recursion]
        self.tls_used = set()
        self.open_files = {}         # FILE address -> OpenFile
        self.fds = {}                # descriptor -> OpenFile
        self.output = bytearray()    # what the DLL wrote to stdout or stderr
        self.deleted = []            # Windows paths removed by DeleteFile
        self.errno_cells = {}
        self._next_handle = 0x100
        self._next_find = 0x00C00010
        self._sleeps = 0
        self._file_records = []
        self.on_first_service = None  # set by the process when the DLL has no DllMain symbol

    def service_used(self):
        """The DLL asked for a file-system service: its own code runs."""
        if self.on_first_service is not None:
            self.on_first_service()
            self.on_first_service = None

    # -- set-up -------------------------------------------------------------------------

    def attach(self, proc):
        self.proc = proc
        # Read-only C runtime constants, at fixed offsets of the first page.
        self.c_locale = proc.crt_const(0x000, b"C\0")
        strings = proc.crt_const(0x010, b".\0\0")
        self.lconv = proc.crt_const(0x020, struct.pack("<10I", strings, strings + 1, strings + 2, strings + 2,
                                                       strings + 2, strings + 2, strings + 2, strings + 2,
                                                       strings + 2, strings + 2) + b"\x7f" * 8)
        proc.crt_const(MB_CUR_MAX - CRT_DATA_BASE, struct.pack("<I", 1))
        self.strerror_text = proc.crt_const(0x080, b"Unknown error\0")
        # _iob: stdin, stdout, stderr and room for more, as in msvcrt.
        self.iob = proc.crt_alloc(20 * FILE_SIZE)
        assert self.iob == IOB
        for i, flag in enumerate((_IOREAD, _IOWRT, _IOWRT)):
            proc.system_write(self.iob + i * FILE_SIZE + 12, struct.pack("<II", flag, i))

    # -- helpers for the stand-ins --------------------------------------------------------

    @property
    def tid(self):
        return self.proc.current.tid

    def set_error(self, code):
        self.proc.system_write(self.proc.current.teb + 0x34, struct.pack("<I", code))

    def last_error(self):
        return self.proc.u32(self.proc.current.teb + 0x34)

    def set_errno(self, value):
        self.proc.system_write(self._errno_cell(), struct.pack("<i", value))

    def _errno_cell(self):
        tid = self.tid
        if tid not in self.errno_cells:
            self.errno_cells[tid] = self.proc.crt_alloc(4)
        return self.errno_cells[tid]

    def astr(self, addr):
        """An 8-bit string argument, as a str of its bytes (latin-1)."""
        return self.proc.cstr(addr).decode("latin-1")

    def optional_astr(self, addr):
        return None if addr == 0 else self.astr(addr)

    def optional_wstr(self, addr):
        return None if addr == 0 else self.proc.wstr(addr)

    @staticmethod
    def wide_to_8bit(text):
        """A UTF-16 argument as the 8-bit text the A functions would see."""
        return codepage.encode(text)[0].decode("latin-1")

    def host_path(self, path, create_folders=False):
        return self.files.host_path(path, create_folders)

    def note(self, name):
        self.log.append(name)

    def end_of_case_problems(self):
        problems = []
        leaked = self.proc.globals.leaked()
        if leaked:
            problems.append("global memory blocks never freed nor handed to the clipboard: "
                            + ", ".join(f"{b.size} bytes (handle {b.handle:#x})" for b in leaked))
        open_files = [f.path for f in self.open_files.values() if not f.closed]
        if open_files:
            problems.append("files left open: " + ", ".join(open_files))
        return problems

    def after_call(self):
        """What must hold whenever a call into the DLL has returned."""
        problems = []
        if self.clipboard.open_by is not None:
            problems.append("the clipboard was left open")
        if self.find_handles:
            problems.append(f"{len(self.find_handles)} FindFirstFile search(es) left open")
        held = [hex(a) for a, (owner, _) in self.critical_sections.items() if owner is not None]
        if held:
            problems.append("critical section(s) still held: " + ", ".join(held))
        if self.output:
            problems.append("wrote to stdout/stderr: " + repr(bytes(self.output[:200])))
        self._sleeps = 0
        return problems


# ======================================================================================
# KERNEL32: errors, threads, modules
# ======================================================================================

@kernel32(0)
def GetLastError(m):
    return m.last_error()


@kernel32(1)
def SetLastError(m, code):
    m.set_error(code)


@kernel32(0)
def GetCurrentThreadId(m):
    return m.tid


@kernel32(1)
def Sleep(m, ms):
    # Nothing else runs while the DLL sleeps: a loop that sleeps until
    # another thread acts would wait for ever.
    m._sleeps += 1
    if m._sleeps > 1000:
        raise DllFault("more than 1000 Sleep calls in one call: waiting for something no other thread will do")


def _module_handle(m, name):
    if name is None:
        return 0x00400000  # the host's executable
    base = name.replace("/", "\\").split("\\")[-1].lower()
    if "." not in base:
        base += ".dll"
    if base in SYSTEM_MODULES:
        return SYSTEM_MODULES[base]
    if base == m.proc.dll_path.split("\\")[-1].lower():
        return m.proc.base
    return 0


@kernel32(1, "GetModuleHandleA")
def GetModuleHandleA(m, name):
    h = _module_handle(m, m.optional_astr(name))
    if not h:
        m.set_error(ERROR_MOD_NOT_FOUND)
    return h


@kernel32(1, "GetModuleHandleW")
def GetModuleHandleW(m, name):
    h = _module_handle(m, m.optional_wstr(name))
    if not h:
        m.set_error(ERROR_MOD_NOT_FOUND)
    return h


@kernel32(1, "LoadLibraryA")
def LoadLibraryA(m, name):
    return GetModuleHandleA(m, name) if name else _fail(m, ERROR_INVALID_PARAMETER)


@kernel32(1, "LoadLibraryW")
def LoadLibraryW(m, name):
    return GetModuleHandleW(m, name) if name else _fail(m, ERROR_INVALID_PARAMETER)


@kernel32(1)
def FreeLibrary(m, handle):
    if handle in SYSTEM_MODULES.values() or handle == m.proc.base:
        return 1
    return _fail(m, ERROR_MOD_NOT_FOUND)


def _fail(m, code, result=0):
    m.set_error(code)
    return result


@kernel32(2)
def GetProcAddress(m, module, name):
    if name < 0x10000:
        return _fail(m, ERROR_PROC_NOT_FOUND)  # by ordinal: none of ours
    wanted = m.astr(name)
    if module == m.proc.base:
        rva = m.proc.image.exports.get(wanted)
        return m.proc.base + rva if rva is not None else _fail(m, ERROR_PROC_NOT_FOUND)
    for dll, handle in SYSTEM_MODULES.items():
        if handle == module:
            standin = STANDINS.get((dll, wanted))
            if standin is None:
                # The real DLL most likely has it: a dynamic import without a
                # stand-in stops the case like a static one.
                raise Unmodelled(f"GetProcAddress({dll}, {wanted!r}): no stand-in")
            if standin.conv == "data":
                return standin.address
            return m.proc.stub_for(standin, standin.dll, wanted)
    return _fail(m, ERROR_MOD_NOT_FOUND)


def _module_file_name(m, module):
    m.service_used()
    if module == 0:
        return m.exe_path
    if module == m.proc.base:
        return m.module_path
    return None


def _copy_cut(m, buf, size, data, unit):
    """Copies a name into a buffer of `size` units the way GetModuleFileName
    does: cut to size-1 units and terminated when too long, returning size
    with ERROR_INSUFFICIENT_BUFFER; else its length."""
    length = len(data) // unit
    if size == 0:
        return _fail(m, ERROR_INSUFFICIENT_BUFFER)
    if length >= size:
        m.proc.write(buf, data[:(size - 1) * unit] + bytes(unit))
        return _fail(m, ERROR_INSUFFICIENT_BUFFER, size)
    m.proc.write(buf, data + bytes(unit))
    m.set_error(ERROR_SUCCESS)
    return length


@kernel32(3)
def GetModuleFileNameA(m, module, buf, size):
    if m.faults.fails("GetModuleFileName"):
        return _fail(m, ERROR_NOT_ENOUGH_MEMORY)
    name = _module_file_name(m, module)
    if name is None:
        return _fail(m, ERROR_MOD_NOT_FOUND)
    return _copy_cut(m, buf, size, codepage.encode(name)[0], 1)


@kernel32(3)
def GetModuleFileNameW(m, module, buf, size):
    if m.faults.fails("GetModuleFileName"):
        return _fail(m, ERROR_NOT_ENOUGH_MEMORY)
    name = _module_file_name(m, module)
    if name is None:
        return _fail(m, ERROR_MOD_NOT_FOUND)
    return _copy_cut(m, buf, size, name.encode("utf-16-le"), 2)


# ======================================================================================
# KERNEL32: the file system
# ======================================================================================

def _find(m, pattern, out, wide):
    m.service_used()
    if m.faults.fails("FindFirstFile", pattern):
        return _fail(m, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE)
    if not pattern or pattern.endswith(("\\", "/")):
        return _fail(m, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE)
    full = m.files.absolute(pattern)
    folder, name = full.rsplit("\\", 1)
    try:
        host_folder = m.host_path(folder + "\\")
    except PathError:
        return _fail(m, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE)
    if not os.path.isdir(host_folder):
        return _fail(m, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE)
    matches = sorted(e for e in os.listdir(host_folder) if fnmatch.fnmatch(e.lower(), name.lower())) \
        if any(c in name for c in "*?") else [e for e in os.listdir(host_folder) if e.lower() == name.lower()]
    if not matches:
        return _fail(m, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE)
    entry = os.path.join(host_folder, matches[0])
    is_dir = os.path.isdir(entry)
    size = 0 if is_dir else os.path.getsize(entry)
    head = struct.pack("<I24xII8x", FILE_ATTRIBUTE_DIRECTORY if is_dir else FILE_ATTRIBUTE_ARCHIVE, 0, size)
    if wide:
        record = head + matches[0].encode("utf-16-le").ljust(520, b"\0")[:520] + bytes(28)
    else:
        record = head + matches[0].encode("latin-1").ljust(260, b"\0")[:260] + bytes(14)
    m.proc.write(out, record)
    handle = m._next_find
    m._next_find += 16
    m.find_handles[handle] = full
    m.set_error(ERROR_SUCCESS)
    return handle


@kernel32(2)
def FindFirstFileA(m, pattern, out):
    return _find(m, m.astr(pattern), out, wide=False)


@kernel32(2)
def FindFirstFileW(m, pattern, out):
    return _find(m, m.wide_to_8bit(m.proc.wstr(pattern)), out, wide=True)


@kernel32(1)
def FindClose(m, handle):
    if handle not in m.find_handles:
        raise DllFault(f"FindClose({handle:#x}): not an open search")
    del m.find_handles[handle]
    return 1


def _delete(m, path):
    try:
        host = m.host_path(path)
    except PathError:
        return _fail(m, ERROR_PATH_NOT_FOUND)
    if os.path.isdir(host):
        return _fail(m, ERROR_ACCESS_DENIED)
    if not os.path.exists(host):
        return _fail(m, ERROR_FILE_NOT_FOUND)
    if any(f.path and not f.closed and m.files.absolute(f.path).lower() == m.files.absolute(path).lower()
           for f in m.open_files.values()):
        return _fail(m, 32)  # ERROR_SHARING_VIOLATION: msvcrt opens without delete sharing
    os.remove(host)
    m.deleted.append(m.files.absolute(path))
    return 1


@kernel32(1)
def DeleteFileA(m, path):
    return _delete(m, m.astr(path))


@kernel32(1)
def DeleteFileW(m, path):
    return _delete(m, m.wide_to_8bit(m.proc.wstr(path)))


# ======================================================================================
# KERNEL32: the profile store
# ======================================================================================

def _profile_text(m, file):
    """(host path or None, the file's text or "" when it is missing)."""
    path = m.files.profile_path(file if file is not None else "win.ini")
    try:
        host = m.host_path(path)
    except PathError:
        return None, ""
    try:
        with open(host, "rb") as f:
            return host, f.read().decode("latin-1")
    except (FileNotFoundError, IsADirectoryError):
        return host, ""


def _profile_lookup(m, section, key, default, file):
    """(text, is_list) that GetPrivateProfileString hands back."""
    _, text = _profile_text(m, file)
    if section is None:
        return profile_ini.section_names(text), True
    if key is None:
        return profile_ini.key_names(text, section), True
    value = profile_ini.read_value(text, section, key)
    if value is None:
        value = (default or "").rstrip(" ")
    return value, False


def _copy_profile(m, buf, size, result, unit, encode):
    text, is_list = result
    if size == 0:
        return 0
    if is_list:
        data = b"".join(encode(t) + bytes(unit) for t in text) + bytes(unit)
        if len(data) > size * unit:
            data = data[:(size - 2) * unit] + bytes(2 * unit)
            m.proc.write(buf, data)
            return size - 2
        m.proc.write(buf, data)
        return len(data) // unit - 1
    data = encode(text)
    if len(data) // unit >= size:
        data = data[:(size - 1) * unit]
    m.proc.write(buf, data + bytes(unit))
    return len(data) // unit


def _a(text):
    return text.encode("latin-1")


def _w(text):
    return codepage.decode(text.encode("latin-1")).encode("utf-16-le")


@kernel32(6)
def GetPrivateProfileStringA(m, section, key, default, buf, size, file):
    result = _profile_lookup(m, m.optional_astr(section), m.optional_astr(key), m.optional_astr(default),
                             m.optional_astr(file))
    return _copy_profile(m, buf, size, result, 1, _a)


@kernel32(6)
def GetPrivateProfileStringW(m, section, key, default, buf, size, file):
    conv = lambda a: None if a is None else m.wide_to_8bit(a)
    result = _profile_lookup(m, conv(m.optional_wstr(section)), conv(m.optional_wstr(key)),
                             conv(m.optional_wstr(default)), conv(m.optional_wstr(file)))
    return _copy_profile(m, buf, size, result, 2, _w)


def _profile_int(m, section, key, default, file):
    if section is None or key is None:
        return default
    value, _ = _profile_lookup(m, section, key, "", file)
    value = value[:29]  # the service reads the text into 30 characters
    if not value:
        return default
    # The text converts as RtlUnicodeStringToInteger with base 0 does:
    # blanks, a sign, then 0x/0o/0b or decimal digits, up to the first
    # character that is not one; modulo 2^32.
    i = 0
    while i < len(value) and value[i] <= " ":
        i += 1
    negative = False
    if i < len(value) and value[i] in "+-":
        negative = value[i] == "-"
        i += 1
    base = 10
    if value[i:i + 2].lower() in ("0x", "0o", "0b"):
        base = {"x": 16, "o": 8, "b": 2}[value[i + 1].lower()]
        i += 2
    n = 0
    while i < len(value):
        try:
            d = int(value[i], base)
        except ValueError:
            break
        n = n * base + d
        i += 1
    return -n if negative else n


@kernel32(4)
def GetPrivateProfileIntA(m, section, key, default, file):
    return _profile_int(m, m.optional_astr(section), m.optional_astr(key), _s32(default), m.optional_astr(file))


@kernel32(4)
def GetPrivateProfileIntW(m, section, key, default, file):
    conv = lambda a: None if a is None else m.wide_to_8bit(a)
    return _profile_int(m, conv(m.optional_wstr(section)), conv(m.optional_wstr(key)), _s32(default),
                        conv(m.optional_wstr(file)))


def _profile_write(m, section, key, value, file):
    if m.faults.fails("WritePrivateProfileString", f"{key}={value}"):
        return _fail(m, ERROR_ACCESS_DENIED)
    if section is None:
        return 1  # flushes the (absent) cache
    path = m.files.profile_path(file if file is not None else "win.ini")
    try:
        host = m.host_path(path)
    except PathError:
        return _fail(m, ERROR_PATH_NOT_FOUND)
    if os.path.isdir(host):
        return _fail(m, ERROR_ACCESS_DENIED)
    _, text = _profile_text(m, file)
    new = profile_ini.write_value(text, section, key, value)
    with open(host, "wb") as f:
        f.write(new.encode("latin-1"))
    m.set_error(ERROR_SUCCESS)
    return 1


@kernel32(4)
def WritePrivateProfileStringA(m, section, key, value, file):
    return _profile_write(m, m.optional_astr(section), m.optional_astr(key), m.optional_astr(value),
                          m.optional_astr(file))


@kernel32(4)
def WritePrivateProfileStringW(m, section, key, value, file):
    conv = lambda a: None if a is None else m.wide_to_8bit(a)
    return _profile_write(m, conv(m.optional_wstr(section)), conv(m.optional_wstr(key)),
                          conv(m.optional_wstr(value)), conv(m.optional_wstr(file)))


# ======================================================================================
# KERNEL32: code pages
# ======================================================================================

def _code_page(cp):
    if cp in (CP_ACP, CP_THREAD_ACP, codepage.ACP):
        return codepage.ACP
    if cp == CP_UTF8:
        return CP_UTF8
    raise Unmodelled(f"code page {cp} is not modelled (the system code page is 1252)")


@kernel32(2)
def IsDBCSLeadByteEx(m, cp, byte):
    _code_page(cp)
    return 0  # 1252 has no lead bytes


@kernel32(6)
def MultiByteToWideChar(m, cp, flags, src, srclen, dst, dstlen):
    cp = _code_page(cp)
    srclen = _s32(srclen)
    if srclen == 0 or src == 0 or _s32(dstlen) < 0:
        return _fail(m, ERROR_INVALID_PARAMETER)
    data = m.proc.cstr(src) + b"\0" if srclen == -1 else m.proc.read(src, srclen)
    if cp == CP_UTF8:
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            if flags & MB_ERR_INVALID_CHARS:
                return _fail(m, ERROR_NO_UNICODE_TRANSLATION)
            text = data.decode("utf-8", "replace")
    else:
        text = codepage.decode(data)
    out = text.encode("utf-16-le", "surrogatepass")
    if dstlen == 0:
        return len(out) // 2
    if len(out) // 2 > dstlen:
        m.proc.write(dst, out[:2 * dstlen])
        return _fail(m, ERROR_INSUFFICIENT_BUFFER)
    m.proc.write(dst, out)
    return len(out) // 2


@kernel32(8)
def WideCharToMultiByte(m, cp, flags, src, srclen, dst, dstlen, default_char, used_default):
    cp = _code_page(cp)
    srclen = _s32(srclen)
    if srclen == 0 or src == 0 or _s32(dstlen) < 0:
        return _fail(m, ERROR_INVALID_PARAMETER)
    if srclen == -1:
        raw = m.proc.wstr(src).encode("utf-16-le", "surrogatepass") + b"\0\0"
    else:
        raw = m.proc.read(src, 2 * srclen)
    text = raw.decode("utf-16-le", "surrogatepass")
    if cp == CP_UTF8:
        # UTF-8 takes no default character and no best-fit flag.
        if flags & ~WC_ERR_INVALID_CHARS or default_char or used_default:
            return _fail(m, ERROR_INVALID_PARAMETER)
        try:
            out = text.encode("utf-8")
        except UnicodeEncodeError:
            if flags & WC_ERR_INVALID_CHARS:
                return _fail(m, ERROR_NO_UNICODE_TRANSLATION)
            out = text.encode("utf-8", "replace")
        used = False
    else:
        default = m.proc.read(default_char, 1) if default_char else b"?"
        clean = text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")
        out, used = codepage.encode(clean, best_fit=not flags & WC_NO_BEST_FIT_CHARS, default=default)
        used = used or clean != text
    if used_default:
        m.proc.write_u32(used_default, 1 if used else 0)
    if dstlen == 0:
        return len(out)
    if len(out) > dstlen:
        m.proc.write(dst, out[:dstlen])
        return _fail(m, ERROR_INSUFFICIENT_BUFFER)
    m.proc.write(dst, out)
    return len(out)


# ======================================================================================
# KERNEL32: memory
# ======================================================================================

_WIN_TO_UC = {0x01: 0, 0x02: 1, 0x04: 3, 0x08: 3, 0x10: 5, 0x20: 5, 0x40: 7, 0x80: 7}
_UC_TO_WIN = {0: 0x01, 1: 0x02, 3: 0x04, 5: 0x20, 7: 0x40, 4: 0x10}


@kernel32(3)
def VirtualQuery(m, addr, info, length):
    if length < 28:
        return _fail(m, ERROR_BAD_LENGTH)
    page = addr & ~0xFFF
    proc = m.proc
    if proc.base <= addr < proc.base + proc.image.size_of_image:
        prot = proc.page_prot[page]
        end = page
        while proc.page_prot.get(end) == prot:
            end += 0x1000
        record = (page, proc.base, 0x80, end - page, 0x1000, _UC_TO_WIN[prot], 0x1000000)
    else:
        for lo, hi, perms in proc.uc.mem_regions():
            if lo <= addr <= hi:
                record = (page, lo, _UC_TO_WIN[perms], hi + 1 - page, 0x1000, _UC_TO_WIN[perms], 0x20000)
                break
        else:
            record = (page, 0, 0, 0x1000, 0x10000, 0x01, 0)
    proc.write(info, struct.pack("<7I", *record))
    return 28


@kernel32(4)
def VirtualProtect(m, addr, size, new, old_out):
    proc = m.proc
    if new not in _WIN_TO_UC:
        raise Unmodelled(f"VirtualProtect with protection {new:#x}")
    if old_out == 0:
        return _fail(m, ERROR_NOACCESS)
    first, last = addr & ~0xFFF, (addr + max(size, 1) + 0xFFF) & ~0xFFF
    if not all(p in proc.page_prot for p in range(first, last, 0x1000)):
        raise Unmodelled(f"VirtualProtect({addr:#x}, {size}) outside the DLL's image")
    proc.write_u32(old_out, _UC_TO_WIN[proc.page_prot[first]])
    proc.uc.mem_protect(first, last - first, _WIN_TO_UC[new])
    for p in range(first, last, 0x1000):
        proc.page_prot[p] = _WIN_TO_UC[new]
    return 1


_GMEM_KNOWN = 0x0002 | 0x0010 | 0x0020 | 0x0040 | 0x0100 | 0x0800 | 0x1000 | 0x2000 | 0x4000 | 0x8000


@kernel32(2)
def GlobalAlloc(m, flags, size):
    m.note("GlobalAlloc")
    if flags & ~_GMEM_KNOWN:
        return _fail(m, ERROR_INVALID_PARAMETER)
    if m.faults.fails("GlobalAlloc"):
        return _fail(m, ERROR_NOT_ENOUGH_MEMORY)
    block = m.proc.globals.allocate(flags, size)
    if block is None:
        return _fail(m, ERROR_NOT_ENOUGH_MEMORY)
    m.proc.system_write(block.addr, bytes(size) if flags & GMEM_ZEROINIT else b"\xcd" * size)
    return block.handle


@kernel32(1)
def GlobalLock(m, handle):
    m.note("GlobalLock")
    block = m.proc.globals.get(handle, "GlobalLock")
    if m.faults.fails("GlobalLock"):
        return _fail(m, ERROR_DISCARDED)
    block.locks += 1
    return block.addr


@kernel32(1)
def GlobalUnlock(m, handle):
    m.note("GlobalUnlock")
    block = m.proc.globals.get(handle, "GlobalUnlock")
    if m.faults.fails("GlobalUnlock"):
        block.unlock_refused = True
        return _fail(m, ERROR_INVALID_HANDLE)
    if block.locks == 0:
        return _fail(m, ERROR_NOT_LOCKED)
    block.locks -= 1
    if block.locks == 0:
        return _fail(m, ERROR_SUCCESS)
    return 1


@kernel32(1)
def GlobalFree(m, handle):
    m.note("GlobalFree")
    if handle == 0:
        return 0
    block = m.proc.globals.get(handle, "GlobalFree")
    if m.faults.fails("GlobalFree"):
        block.free_refused = True
        return _fail(m, ERROR_INVALID_HANDLE, handle)
    m.proc.globals.discard(block)
    return 0


# ======================================================================================
# KERNEL32: synchronisation and thread-local storage
# ======================================================================================

def _cs_state(m, addr, what):
    state = m.critical_sections.get(addr)
    if state is None:
        raise DllFault(f"{what}({addr:#x}): critical section not initialised")
    return state


def _cs_store(m, addr, state):
    owner, count = state
    # LockCount, RecursionCount, OwningThread as the structure holds them.
    m.proc.write(addr + 4, struct.pack("<iII", count - 1, count, owner or 0))


@kernel32(1)
def InitializeCriticalSection(m, addr):
    m.proc.write(addr, struct.pack("<IiIIII", 0, -1, 0, 0, 0, 0))
    m.critical_sections[addr] = [None, 0]


@kernel32(1)
def EnterCriticalSection(m, addr):
    state = _cs_state(m, addr, "EnterCriticalSection")
    if state[0] not in (None, m.tid):
        raise DllFault(f"EnterCriticalSection({addr:#x}) would wait for ever: held by thread {state[0]}")
    state[0] = m.tid
    state[1] += 1
    _cs_store(m, addr, state)


@kernel32(1)
def LeaveCriticalSection(m, addr):
    state = _cs_state(m, addr, "LeaveCriticalSection")
    if state[0] != m.tid:
        raise DllFault(f"LeaveCriticalSection({addr:#x}) by a thread that does not hold it")
    state[1] -= 1
    if state[1] == 0:
        state[0] = None
    _cs_store(m, addr, state)


@kernel32(1)
def DeleteCriticalSection(m, addr):
    state = _cs_state(m, addr, "DeleteCriticalSection")
    if state[0] is not None:
        raise DllFault(f"DeleteCriticalSection({addr:#x}) while thread {state[0]} holds it")
    del m.critical_sections[addr]


@kernel32(4)
def CreateSemaphoreW(m, attributes, initial, maximum, name):
    if name:
        raise Unmodelled("named semaphores")
    initial, maximum = _s32(initial), _s32(maximum)
    if maximum <= 0 or not 0 <= initial <= maximum:
        return _fail(m, ERROR_INVALID_PARAMETER)
    handle = m._next_handle
    m._next_handle += 4
    m.objects[handle] = {"count": initial, "max": maximum}
    return handle


@kernel32(3)
def ReleaseSemaphore(m, handle, count, previous):
    sem = m.objects.get(handle)
    if sem is None:
        raise DllFault(f"ReleaseSemaphore({handle:#x}): not a semaphore handle")
    if _s32(count) <= 0 or sem["count"] + count > sem["max"]:
        return _fail(m, ERROR_TOO_MANY_POSTS if _s32(count) > 0 else ERROR_INVALID_PARAMETER)
    if previous:
        m.proc.write_u32(previous, sem["count"])
    sem["count"] += count
    return 1


@kernel32(2)
def WaitForSingleObject(m, handle, ms):
    sem = m.objects.get(handle)
    if sem is None:
        raise DllFault(f"WaitForSingleObject({handle:#x}): not a handle of this process")
    if sem["count"] > 0:
        sem["count"] -= 1
        return 0
    if ms == INFINITE:
        raise DllFault(f"WaitForSingleObject({handle:#x}, INFINITE) would wait for ever: "
                       "nothing else runs to release the semaphore")
    return WAIT_TIMEOUT


@kernel32(1)
def CloseHandle(m, handle):
    if handle not in m.objects:
        raise DllFault(f"CloseHandle({handle:#x}): not a handle of this process")
    del m.objects[handle]
    return 1


_TLS_SLOTS = 0xE10


@kernel32(0)
def TlsAlloc(m):
    for i in range(64):
        if i not in m.tls_used:
            m.tls_used.add(i)
            for t in m.proc.threads:
                m.proc.system_write(t.teb + _TLS_SLOTS + 4 * i, bytes(4))
            return i
    return 0xFFFFFFFF


@kernel32(1)
def TlsFree(m, index):
    if index not in m.tls_used:
        return _fail(m, ERROR_INVALID_PARAMETER)
    m.tls_used.discard(index)
    return 1


@kernel32(1)
def TlsGetValue(m, index):
    if index >= 64:
        return _fail(m, ERROR_INVALID_PARAMETER)
    m.set_error(ERROR_SUCCESS)
    return m.proc.u32(m.proc.current.teb + _TLS_SLOTS + 4 * index)


@kernel32(2)
def TlsSetValue(m, index, value):
    if index >= 64:
        return _fail(m, ERROR_INVALID_PARAMETER)
    m.proc.system_write(m.proc.current.teb + _TLS_SLOTS + 4 * index, struct.pack("<I", value))
    return 1


# ======================================================================================
# USER32: the clipboard
# ======================================================================================

@user32(1)
def OpenClipboard(m, window):
    m.note("OpenClipboard")
    cb = m.clipboard
    if m.faults.fails("OpenClipboard") or cb.busy or cb.open_by not in (None, m.tid):
        return _fail(m, ERROR_ACCESS_DENIED)
    cb.open_by = m.tid
    return 1


@user32(0)
def EmptyClipboard(m):
    m.note("EmptyClipboard")
    cb = m.clipboard
    if cb.open_by != m.tid:
        return _fail(m, ERROR_CLIPBOARD_NOT_OPEN)
    if m.faults.fails("EmptyClipboard"):
        return _fail(m, ERROR_ACCESS_DENIED)
    for block in cb.blocks.values():
        m.proc.globals.discard(block)
    cb.blocks.clear()
    return 1


@user32(2)
def SetClipboardData(m, fmt, handle):
    m.note("SetClipboardData")
    cb = m.clipboard
    if cb.open_by != m.tid:
        return _fail(m, ERROR_CLIPBOARD_NOT_OPEN)
    if handle == 0:
        raise Unmodelled("SetClipboardData with no block (delayed rendering)")
    block = m.proc.globals.get(handle, "SetClipboardData")
    if m.faults.fails("SetClipboardData"):
        return _fail(m, ERROR_NOT_ENOUGH_MEMORY)
    if not block.flags & GMEM_MOVEABLE:
        return _fail(m, ERROR_INVALID_HANDLE)
    if block.locks and not block.unlock_refused:
        raise DllFault(f"SetClipboardData: block {handle:#x} handed over while still locked")
    data = m.proc.read(block.addr, block.size)
    if fmt == CF_TEXT:
        if b"\0" not in data:
            raise DllFault(f"SetClipboardData(CF_TEXT): the {block.size}-byte block holds no terminating zero")
        block.text = data[:data.index(b"\0")]
        cb.texts.append((block.text, block.size))
    old = cb.blocks.pop(fmt, None)
    if old is not None:
        m.proc.globals.discard(old)
    block.owner = "clipboard"
    cb.blocks[fmt] = block
    return handle


@user32(0)
def CloseClipboard(m):
    m.note("CloseClipboard")
    cb = m.clipboard
    if cb.open_by != m.tid:
        return _fail(m, ERROR_CLIPBOARD_NOT_OPEN)
    cb.open_by = None
    if m.faults.fails("CloseClipboard"):
        return _fail(m, ERROR_ACCESS_DENIED)
    return 1


# ======================================================================================
# msvcrt: start-up and fatal errors
# ======================================================================================

STANDINS[("msvcrt.dll", "_initterm")] = StandIn("msvcrt.dll", "_initterm", "cdecl", 2, None, OWN_CODE_BASE)


@msvcrt(1)
def _amsg_exit(m, code):
    raise DllFault(f"_amsg_exit({code}): the C runtime gave up")


@msvcrt(0)
def abort(m):
    raise DllFault("abort() called" + (f"; stderr: {bytes(m.output)!r}" if m.output else ""))


@msvcrt(1, "_lock", "_unlock")
def _crt_lock(m, which):
    pass  # msvcrt's internal locks: one thread runs at a time


@msvcrt(0)
def _errno(m):
    return m._errno_cell()


msvcrt_data("__mb_cur_max", MB_CUR_MAX)
msvcrt_data("_iob", IOB)


@msvcrt(0)
def localeconv(m):
    return m.lconv


@msvcrt(2)
def setlocale(m, category, locale):
    if locale == 0 or m.astr(locale) == "C":
        return m.c_locale
    return 0  # the process stays in the "C" locale


@msvcrt(1)
def strerror(m, n):
    return m.strerror_text


# ======================================================================================
# msvcrt: memory and strings
# ======================================================================================

def _allocate(m, size, what):
    if size >= LARGE_ALLOCATION and m.faults.fails("malloc-large", f"{what}({size})"):
        m.set_errno(ENOMEM)
        return 0
    addr = m.proc.heap.allocate(size)
    if not addr:
        m.set_errno(ENOMEM)
    return addr


@msvcrt(1)
def malloc(m, size):
    addr = _allocate(m, size, "malloc")
    if addr:
        m.proc.system_write(addr, b"\xba" * size)  # never zero by luck
    return addr


@msvcrt(2)
def calloc(m, count, size):
    total = count * size
    if total >= 1 << 32:
        m.set_errno(ENOMEM)
        return 0
    return _allocate(m, total, "calloc")  # fresh heap memory is zero


@msvcrt(2)
def realloc(m, ptr, size):
    if ptr == 0:
        return malloc(m, size)
    heap = m.proc.heap
    if size == 0:
        heap.release(ptr, "realloc")
        return 0
    old = heap.block_at(ptr)
    if old is None or not old.live:
        heap.release(ptr, "realloc")  # raises with the reason
    addr = _allocate(m, size, "realloc")
    if not addr:
        return 0
    keep = min(old.size, size)
    m.proc.system_write(addr, m.proc.read(ptr, keep) + b"\xba" * (size - keep))
    heap.release(ptr, "realloc")
    return addr


@msvcrt(1)
def free(m, ptr):
    if ptr:
        m.proc.heap.release(ptr, "free")


@msvcrt(3)
def memcpy(m, dst, src, n):
    if n and dst != src and (dst < src + n and src < dst + n):
        raise DllFault(f"memcpy({dst:#x}, {src:#x}, {n}): the ranges overlap")
    m.proc.write(dst, m.proc.read(src, n))
    return dst


@msvcrt(3)
def memmove(m, dst, src, n):
    m.proc.write(dst, m.proc.read(src, n))
    return dst


@msvcrt(3)
def memset(m, dst, value, n):
    m.proc.write(dst, bytes([value & 0xFF]) * n)
    return dst


@msvcrt(3)
def memcmp(m, a, b, n):
    x, y = m.proc.read(a, n), m.proc.read(b, n)
    return 0 if x == y else (-1 if x < y else 1)


@msvcrt(3)
def memchr(m, s, c, n):
    i = m.proc.read(s, n).find(bytes([c & 0xFF]))
    return 0 if i < 0 else s + i


@msvcrt(1)
def strlen(m, s):
    return len(m.proc.cstr(s))


@msvcrt(1)
def wcslen(m, s):
    return len(m.proc.wstr(s).encode("utf-16-le", "surrogatepass")) // 2


@msvcrt(2)
def strcmp(m, a, b):
    x, y = m.proc.cstr(a), m.proc.cstr(b)
    return 0 if x == y else (-1 if x < y else 1)


@msvcrt(3)
def strncmp(m, a, b, n):
    x, y = m.proc.cstr(a)[:n], m.proc.cstr(b)[:n]
    return 0 if x == y else (-1 if x < y else 1)


@msvcrt(2)
def strchr(m, s, c):
    text = m.proc.cstr(s) + b"\0"
    i = text.find(bytes([c & 0xFF]))
    return 0 if i < 0 else s + i


@msvcrt(1)
def atoi(m, s):
    text = m.proc.cstr(s).decode("latin-1").lstrip(" \t\n\v\f\r")
    sign, i = 1, 0
    if text[:1] in ("+", "-"):
        sign, i = (-1 if text[0] == "-" else 1), 1
    n = 0
    while i < len(text) and text[i].isdigit():
        n = n * 10 + int(text[i])
        i += 1
    return max(-2 ** 31, min(2 ** 31 - 1, sign * n))


# ======================================================================================
# msvcrt: files
# ======================================================================================

def _new_file_record(m, f, fd):
    if m._file_records:
        addr = m._file_records.pop()
    else:
        addr = m.proc.crt_alloc(FILE_SIZE)
    m.open_files[addr] = f
    m.fds[fd] = f
    f.fd = fd
    _store_flags(m, addr, f)
    return addr


def _store_flags(m, addr, f):
    flag = (_IOREAD if f.readable and not f.writable else _IOWRT if not f.readable else _IORW)
    flag |= (_IOEOF if f.eof else 0) | (_IOERR if f.error else 0)
    m.proc.system_write(addr, struct.pack("<IIIII", 0, 0, 0, flag, f.fd))


def _open(m, path, mode):
    m.service_used()
    if m.faults.fails("fopen", path):
        m.set_errno(EACCES)
        return 0
    parsed = parse_mode(mode)
    if parsed is None:
        m.set_errno(EINVAL)
        return 0
    host_mode, text, readable, writable, append = parsed
    try:
        host = m.host_path(path)
    except PathError:
        m.set_errno(ENOENT)
        return 0
    if os.path.isdir(host):
        m.set_errno(EACCES)
        return 0
    try:
        hf = open(host, host_mode)
    except FileNotFoundError:
        m.set_errno(ENOENT)
        return 0
    fd = 3
    while fd in m.fds:
        fd += 1
    return _new_file_record(m, OpenFile(hf, path, text, readable, writable, append), fd)


@msvcrt(2)
def fopen(m, path, mode):
    m.note("fopen")
    return _open(m, m.astr(path), m.astr(mode))


@msvcrt(2)
def _wfopen(m, path, mode):
    m.note("fopen")
    return _open(m, m.wide_to_8bit(m.proc.wstr(path)), m.proc.wstr(mode))


def _file(m, addr, what):
    if addr in m.open_files and not m.open_files[addr].closed:
        return m.open_files[addr]
    if m.iob <= addr < m.iob + 3 * FILE_SIZE and (addr - m.iob) % FILE_SIZE == 0:
        return None  # stdin, stdout, stderr
    raise DllFault(f"{what}({addr:#x}): not an open FILE")


def _std_write(m, addr, data):
    m.output += data  # stdout and stderr alike: the plug-in writes to neither


@msvcrt(1)
def fclose(m, addr):
    f = _file(m, addr, "fclose")
    if f is None:
        return 0
    f.close()
    del m.fds[f.fd]
    del m.open_files[addr]
    m._file_records.append(addr)
    return 0


def _read_file(m, f, n):
    """Bytes for a read of n, with an injected read error: half of what the
    read would have delivered, then the error, sticky."""
    if f.fail_reads:
        f.error = True
        return b""
    data = f.read(n)
    if m.faults.fails("fread", f.path):
        f.fail_reads = True
        f.error = True
        return data[:len(data) // 2]
    return data


@msvcrt(4)
def fread(m, buf, size, count, addr):
    f = _file(m, addr, "fread")
    if f is None or size == 0 or count == 0:
        return 0
    if not f.readable:
        f.error = True
        _store_flags(m, addr, f)
        return 0
    data = _read_file(m, f, size * count)
    m.proc.write(buf, data)
    _store_flags(m, addr, f)
    return len(data) // size


@msvcrt(4)
def fwrite(m, buf, size, count, addr):
    f = _file(m, addr, "fwrite")
    data = m.proc.read(buf, size * count)
    if f is None:
        _std_write(m, addr, data)
    else:
        f.write(data)
    return count if size else 0


@msvcrt(2)
def fputc(m, c, addr):
    f = _file(m, addr, "fputc")
    (_std_write(m, addr, bytes([c & 0xFF])) if f is None else f.write(bytes([c & 0xFF])))
    return c & 0xFF


@msvcrt(2)
def fputs(m, s, addr):
    f = _file(m, addr, "fputs")
    data = m.proc.cstr(s)
    (_std_write(m, addr, data) if f is None else f.write(data))
    return 0


@msvcrt(3)
def vfprintf(m, addr, fmt, args):
    f = _file(m, addr, "vfprintf")
    text = _format(m, m.proc.cstr(fmt), args)
    (_std_write(m, addr, text) if f is None else f.write(text))
    return len(text)


def _format(m, fmt, args):
    """printf formatting for what a runtime error message needs."""
    out = bytearray()
    pos = 0
    for match in re.finditer(rb"%([-+ #0]*)(\d*|\*)(?:\.(\d+))?(hh|h|ll|l|I64|z)?([diuxXcsp%])", fmt):
        out += fmt[pos:match.start()]
        pos = match.end()
        conv = match.group(5)
        if conv == b"%":
            out += b"%"
            continue
        value = m.proc.u32(args)
        args += 4
        if conv == b"s":
            out += m.proc.cstr(value) if value else b"(null)"
        elif conv == b"c":
            out.append(value & 0xFF)
        elif conv in b"di":
            out += str(_s32(value)).encode()
        elif conv == b"u":
            out += str(value).encode()
        else:
            out += (b"%x" % value if conv in b"xp" else b"%X" % value)
    return bytes(out + fmt[pos:])


@msvcrt(3)
def fseek(m, addr, offset, whence):
    f = _file(m, addr, "fseek")
    if f is None or whence not in (0, 1, 2):
        m.set_errno(EINVAL)
        return 0xFFFFFFFF
    try:
        f.seek(_s32(offset), whence)
    except (OSError, ValueError):
        m.set_errno(EINVAL)
        return 0xFFFFFFFF
    _store_flags(m, addr, f)
    return 0


@msvcrt(1)
def ftell(m, addr):
    f = _file(m, addr, "ftell")
    return 0xFFFFFFFF if f is None else f.tell()


@msvcrt(4)
def setvbuf(m, addr, buf, mode, size):
    _file(m, addr, "setvbuf")
    return 0 if mode in (0, 0x40, 4) else 0xFFFFFFFF


@msvcrt(1)
def ferror(m, addr):
    f = _file(m, addr, "ferror")
    return _IOERR if f is not None and f.error else 0


@msvcrt(1)
def feof(m, addr):
    f = _file(m, addr, "feof")
    return _IOEOF if f is not None and f.eof else 0


@msvcrt(1)
def clearerr(m, addr):
    f = _file(m, addr, "clearerr")
    if f is not None:
        f.error = f.eof = False
        _store_flags(m, addr, f)


@msvcrt(1, "fgetc", "getc")
def fgetc(m, addr):
    f = _file(m, addr, "fgetc")
    data = _read_file(m, f, 1) if f is not None else b""
    if f is not None:
        _store_flags(m, addr, f)
    return data[0] if data else 0xFFFFFFFF


@msvcrt(3)
def fgets(m, buf, n, addr):
    f = _file(m, addr, "fgets")
    n = _s32(n)
    if f is None or n <= 0:
        return 0
    line = bytearray()
    while len(line) < n - 1:
        c = _read_file(m, f, 1)
        if not c:
            break
        line += c
        if c == b"\n":
            break
    _store_flags(m, addr, f)
    if not line or f.error:
        return 0
    m.proc.write(buf, bytes(line) + b"\0")
    return buf


@msvcrt(1)
def _fileno(m, addr):
    f = _file(m, addr, "_fileno")
    return f.fd if f is not None else (addr - m.iob) // FILE_SIZE


@msvcrt(3)
def _read(m, fd, buf, n):
    f = m.fds.get(fd)
    if f is None or f.closed:
        m.set_errno(EBADF)
        return 0xFFFFFFFF
    data = _read_file(m, f, n)
    if f.error and not data:
        m.set_errno(EIO)
        return 0xFFFFFFFF
    m.proc.write(buf, data)
    return len(data)


@msvcrt(1)
def _close(m, fd):
    f = m.fds.pop(fd, None)
    if f is None:
        m.set_errno(EBADF)
        return 0xFFFFFFFF
    f.close()
    return 0
