"""The machinery every stand-in shares, and the Windows behind them.

Every stand-in is declared with its DLL, its calling convention and its
argument count: stdcall (the callee removes the arguments) for KERNEL32 and
USER32, cdecl for msvcrt. The process turns each into a stub of x86 `ret n`
or `ret`, so the convention is carried out by real x86, and checks it
against the decorated import name the DLL's symbol table records
(`_GetModuleFileNameA@12`, `_malloc`). The stand-ins themselves are in one
module per system DLL: kernel32_standins.py, user32_standins.py,
msvcrt_standins.py (not msvcrt.py: Python's own `msvcrt` module is how
the standard library tells Windows apart).

Win32Model holds the state of the emulated system that the stand-ins share:
files and their open handles, the profile store, the clipboard and global
memory, kernel objects, the C runtime's data, and the plan of injected
failures.
"""

import importlib
import struct
import time
from collections import Counter, namedtuple
from dataclasses import dataclass

import codepage
from process import CRT_DATA_BASE, PAGE

# The tick count a process starts with: 1.5 s before it wraps, so that a
# read timed across the wrap shows whether the DLL takes it in its stride.
TICKS_AT_START = 2**32 - 1500

# Win32 error codes.
ERROR_SUCCESS = 0
ERROR_FILE_NOT_FOUND = 2
ERROR_PATH_NOT_FOUND = 3
ERROR_ACCESS_DENIED = 5
ERROR_INVALID_HANDLE = 6
ERROR_NOT_ENOUGH_MEMORY = 8
ERROR_BAD_LENGTH = 24
ERROR_SHARING_VIOLATION = 32
ERROR_INVALID_PARAMETER = 87
ERROR_INSUFFICIENT_BUFFER = 122
ERROR_INVALID_NAME = 123
ERROR_MOD_NOT_FOUND = 126
ERROR_PROC_NOT_FOUND = 127
ERROR_DISCARDED = 157
ERROR_NOT_LOCKED = 158
ERROR_TOO_MANY_POSTS = 298
ERROR_NOACCESS = 998
ERROR_NO_UNICODE_TRANSLATION = 1113
ERROR_HANDLE_EOF = 38
ERROR_OPERATION_ABORTED = 995
ERROR_IO_INCOMPLETE = 996
ERROR_IO_PENDING = 997
ERROR_IO_DEVICE = 1117
ERROR_CLIPBOARD_NOT_OPEN = 1418

# errno values of msvcrt.
EBADF, ENOMEM = 9, 12

INVALID_HANDLE_VALUE = 0xFFFFFFFF
INFINITE = 0xFFFFFFFF
WAIT_OBJECT_0 = 0
WAIT_TIMEOUT = 0x102
# NTSTATUS values an OVERLAPPED record holds in its Internal field.
STATUS_SUCCESS, STATUS_PENDING = 0, 0x103
STATUS_END_OF_FILE, STATUS_CANCELLED = 0xC0000011, 0xC0000120
CF_TEXT = 1
CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8 = 0, 1, 3, 65001
WC_NO_BEST_FIT_CHARS = 0x400
WC_ERR_INVALID_CHARS = 0x80
MB_ERR_INVALID_CHARS = 0x8
FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE = 0x10, 0x20
GENERIC_READ = 0x80000000
FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE = 0x1, 0x2, 0x4
OPEN_EXISTING = 3

# msvcrt FILE record: _ptr, _cnt, _base, _flag, _file, _charbuf, _bufsiz, _tmpfname.
FILE_SIZE = 32
_IOREAD, _IOWRT = 0x1, 0x2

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


# The modules whose stand-ins the table holds; each registers its own as it
# is imported.
STANDIN_MODULES = ("kernel32_standins", "user32_standins", "msvcrt_standins")


def standin_table():
    """Every stand-in, by (DLL name in lower case, function name)."""
    for module in STANDIN_MODULES:
        importlib.import_module(module)
    return STANDINS


def s32(v):
    """A 32-bit argument as a signed int."""
    return v - (1 << 32) if v & 0x80000000 else v


def fail(m, code, result=0):
    """A failing Win32 call: its last error, and what it returns."""
    m.set_error(code)
    return result


Injected = namedtuple("Injected", "name occurrence phase detail")
FileOpen = namedtuple("FileOpen", "path share")  # the full Windows path, and the share mode asked for


class FaultPlan:
    """Which occurrence of which fallible call fails: {"CreateFile": {1}, ...}.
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
        self.log = []                # global-memory and clipboard calls, in order
        self.clipboard = Clipboard()
        self.find_handles = {}
        self.objects = {}            # kernel handle -> semaphore state
        self.file_handles = {}       # kernel handle -> kernel32_standins.FileHandle
        self.file_opens = []         # FileOpen of every CreateFile call, in order
        self.most_per_read = None    # the most bytes one ReadFile delivers; None: all it is asked for
        self.read_rate = None        # bytes a second the folder delivers (on the model's clock); None: at once
        self.reads_cancellable = True  # whether a read of the folder that takes time can be cancelled
        self.after_read = None       # a case's function(FileHandle), run once when the next ReadFile returns
        self.after_profile_read = None  # a case's function(), run once when the next profile read returns
        self.during_sleep = None     # a case's function(ms), run at every Sleep: what happens meanwhile
        self.pending_reads = {}      # OVERLAPPED address -> kernel32_standins.PendingRead
        self.io_log = []             # ("read", bytes ReadFile delivered) and ("alloc", bytes asked of the heap), in order
        # The system clock, in nanoseconds since 1970: the host's an hour on,
        # so that every file a case writes has settled, and still unless a
        # case moves it. The tick count follows it, starting TICKS_AT_START.
        self.clock_ns = time.time_ns() + 3600 * 10**9
        self._ticks_from_ns = self.clock_ns
        self.critical_sections = {}  # address -> [owner tid or None, recursion]
        self.tls_used = set()
        self.output = bytearray()    # what the DLL wrote to stdout or stderr
        self.deleted = []            # Windows paths removed by DeleteFile
        self.errno_cells = {}
        self.sleeps = 0              # Sleep calls since the DLL was last called
        self.slept_ms = 0            # how long the DLL has slept, in all
        self.cancels = 0             # CancelIo calls
        self._next_handle = 0x100
        self._next_find = 0x00C00010
        self.on_first_service = None  # set by the process when the DLL has no DllMain symbol

    def ticks(self):
        """GetTickCount: milliseconds, wrapping at 2**32."""
        return (TICKS_AT_START + (self.clock_ns - self._ticks_from_ns) // 10**6) & 0xFFFFFFFF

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
        self.proc.system_write(self.errno_cell(), struct.pack("<i", value))

    def errno_cell(self):
        tid = self.tid
        if tid not in self.errno_cells:
            self.errno_cells[tid] = self.proc.crt_alloc(4)
        return self.errno_cells[tid]

    def new_handle(self):
        """A kernel object handle: a multiple of 4, never 0 or -1."""
        handle = self._next_handle
        self._next_handle += 4
        return handle

    def new_find_handle(self):
        handle = self._next_find
        self._next_find += 16
        return handle

    def astr(self, addr):
        """An 8-bit string argument, as a str of its bytes (latin-1)."""
        return self.proc.cstr(addr).decode("latin-1")

    def optional_astr(self, addr):
        return None if addr == 0 else self.astr(addr)

    def optional_wstr(self, addr):
        return None if addr == 0 else self.proc.wstr(addr)

    def wstr_as_8bit(self, addr):
        """A UTF-16 string argument as the 8-bit text the A functions would see."""
        return codepage.encode(self.proc.wstr(addr))[0].decode("latin-1")

    def optional_wstr_as_8bit(self, addr):
        return None if addr == 0 else self.wstr_as_8bit(addr)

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
        return problems

    def after_call(self):
        """What must hold whenever a call into the DLL has returned."""
        problems = []
        if self.clipboard.open_by is not None:
            problems.append("the clipboard was left open")
        if self.find_handles:
            problems.append(f"{len(self.find_handles)} FindFirstFile search(es) left open")
        if self.file_handles:
            problems.append("file handle(s) left open: " + ", ".join(f.path for f in self.file_handles.values()))
        if self.pending_reads:
            problems.append(f"{len(self.pending_reads)} overlapped read(s) still pending")
        held = [hex(a) for a, (owner, _) in self.critical_sections.items() if owner is not None]
        if held:
            problems.append("critical section(s) still held: " + ", ".join(held))
        if self.output:
            problems.append("wrote to stdout/stderr: " + repr(bytes(self.output[:200])))
        self.sleeps = 0
        return problems


