"""An emulated 32-bit Windows process holding one DLL.

The process maps the DLL as the Windows loader does (sections with their
protections, base relocations, imports bound to stand-ins, static TLS and
its callbacks, the entry point), runs threads with a stack and a TEB
reached through FS, and calls into the DLL the way a 32-bit host does,
checking the calling convention and every write the DLL makes.

Memory map (all addresses 32-bit):
    0x00010000  GDT
    0x00020000  stand-in stubs: one `ret`/`ret n` each; a code hook runs the
                Python stand-in before the return executes
    0x00030000  the process's own x86 (the `_initterm` loop) and the
                address every host call returns to
    0x00040000  C runtime data: read-only page, then writable pages (the
                FILE records, errno cells)
    0x00050000  the host's records: Handles, panel and sound arrays
    0x00080000  loader memory: per-thread TLS arrays and blocks
    0x00400000  a stand-in for the host's own executable (headers only)
    0x01000000  thread stacks, one MiB each
    0x08000000  C runtime heap
    0x0c000000  global memory blocks; their handles lie unmapped at 0x0e000000
    0x7ff00000  TEBs, then the PEB
The DLL goes to its preferred base unless the caller names another.

Creating an emulator and translating the DLL's code costs more than most
cases, so a Process is kept and reused: `Process.for_run` hands out one
whose memory has been put back as it was before the DLL first ran, with
the code already translated.
"""

import struct

from unicorn import (UC_ARCH_X86, UC_MODE_32, UC_HOOK_CODE,
                     UC_HOOK_MEM_INVALID, UC_HOOK_MEM_WRITE, UC_PROT_ALL,
                     UC_PROT_EXEC, UC_PROT_READ, UC_PROT_WRITE,
                     Uc, UcError)
from unicorn import unicorn_const as ucc
from unicorn.x86_const import (UC_X86_REG_EAX, UC_X86_REG_EBP, UC_X86_REG_EBX,
                               UC_X86_REG_ECX, UC_X86_REG_EDI, UC_X86_REG_EDX,
                               UC_X86_REG_EFLAGS, UC_X86_REG_EIP,
                               UC_X86_REG_ESI, UC_X86_REG_ESP, UC_X86_REG_FPCW,
                               UC_X86_REG_FPSW, UC_X86_REG_FPTAG,
                               UC_X86_REG_FS, UC_X86_REG_GDTR,
                               UC_X86_REG_MXCSR, UC_X86_REG_SS)

import pe_image
import x86_code
from errors import DllFault, Unmodelled
from heap import CheckingHeap, GlobalMemory

PAGE = 0x1000

GDT_BASE = 0x00010000
STUB_BASE, STUB_SIZE = 0x00020000, 0x10000
OWN_CODE_BASE = 0x00030000
RETURN_ADDRESS = OWN_CODE_BASE + 0xF00
CRT_DATA_BASE = 0x00040000        # page 0 read-only, pages 1..3 writable
HOST_RECORDS_BASE = 0x00050000
LOADER_MEM_BASE, LOADER_MEM_SIZE = 0x00080000, 0x40000
EXE_BASE = 0x00400000
STACKS_BASE, STACK_SIZE, MAX_THREADS = 0x01000000, 0x100000, 8
HEAP_BASE, HEAP_LIMIT = 0x08000000, 0x09000000
GLOBAL_BASE, GLOBAL_LIMIT = 0x0C000000, 0x0C100000
GLOBAL_HANDLES = 0x0E000000
TEB_BASE = 0x7FF00000
PEB_ADDRESS = 0x7FFDF000

# Windows' FPU state at the start of every host call.
X87_CONTROL_DEFAULT = 0x027F
MXCSR_DEFAULT = 0x1F80

DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH = 0, 1, 2, 3

# _initterm(begin, end): calls every non-null pointer in [begin, end). It is
# x86 because the emulator cannot run the DLL from inside a hook.
INITTERM_CODE = bytes.fromhex(
    "56"            # push esi
    "57"            # push edi
    "8b74240c"      # mov esi, [esp+12]
    "8b7c2410"      # mov edi, [esp+16]
    "39fe"          # loop: cmp esi, edi
    "730d"          # jae done
    "8b06"          # mov eax, [esi]
    "85c0"          # test eax, eax
    "7402"          # jz next
    "ffd0"          # call eax
    "83c604"        # next: add esi, 4
    "ebef"          # jmp loop
    "5f"            # done: pop edi
    "5e"            # pop esi
    "c3")           # ret

_built_images = {}  # (DLL, base) -> (image bytes, page protections)

_SECTION_PERMS = {  # (execute, write) -> unicorn protection
    (False, False): UC_PROT_READ,
    (False, True): UC_PROT_READ | UC_PROT_WRITE,
    (True, False): UC_PROT_READ | UC_PROT_EXEC,
    (True, True): UC_PROT_ALL,
}


def _page_up(n):
    return (n + PAGE - 1) & ~(PAGE - 1)


def _descriptor(base, limit, access, flags):
    """An 8-byte GDT entry. access 0x93: present data, read-write, already
    accessed; flags 0xC: 4 KiB granularity and 32-bit, 0x4: 32-bit."""
    return struct.pack("<Q", (limit & 0xFFFF) | ((base & 0xFFFFFF) << 16) | (access << 40)
                       | (((limit >> 16) & 0xF) << 48) | (flags << 52) | (((base >> 24) & 0xFF) << 56))


_SS_DESCRIPTOR = _descriptor(0, 0xFFFFF, 0x93, 0xC)

_zero_blocks = {}


def _zeros(size):
    """`size` zero bytes, made once per size: resetting memory after every
    run would otherwise allocate (and fault in) megabytes each time."""
    if size not in _zero_blocks:
        _zero_blocks[size] = bytes(size)
    return _zero_blocks[size]


def _used(size):
    """A used size rounded up to 64 KiB, so that few sizes of zeros are made;
    the regions it is applied to are multiples of that."""
    return (size + 0xFFFF) & ~0xFFFF


class Thread:
    def __init__(self, tid, index, stack_lo, stack_hi, teb):
        self.tid = tid
        self.index = index
        self.stack_lo = stack_lo
        self.stack_hi = stack_hi
        self.teb = teb
        self.fs_selector = (2 + index) << 3
        self.frame_top = stack_hi   # the DLL may write below this on its stack
        self.tls_array = 0
        self.alive = True


class Process:
    """One emulated process holding the DLL. `for_run` gives one ready for
    a new run with `model` (standins.Win32Model) as its Windows."""

    _idle = {}  # (DLL digest, base) -> [Process] not in use

    @classmethod
    def for_run(cls, dll_bytes, model, base=None, dll_path="C:\\sim\\meter.dll"):
        key = (pe_image.content_key(dll_bytes), base)
        idle = cls._idle.setdefault(key, [])
        proc = idle.pop() if idle else cls(dll_bytes, base)
        proc._begin(model, dll_path)
        return proc

    def release(self):
        """Back to the pool, to be reset by the next for_run."""
        self._idle.setdefault((pe_image.content_key(self.dll_bytes), self._requested_base), []).append(self)

    def __init__(self, dll_bytes, base=None):
        self.uc = Uc(UC_ARCH_X86, UC_MODE_32)
        self.image = pe_image.parse_cached(dll_bytes)
        self.dll_bytes = dll_bytes
        self._requested_base = base
        self.base = self.image.image_base if base is None else base
        self._stubs = {}               # (dll lower, name) -> stub address
        self._stub_at = {}             # stub address -> (StandIn, label)
        self._block_sizes = x86_code.block_cache(dll_bytes)
        self._startup_hook = None
        self._used = False

        self._map_fixed()
        self._make_stubs()
        self._image_bytes, self._image_perms = self._built_image()
        self._map_image()
        self._install_hooks()
        x86_code.install_checks(self)

    def _begin(self, model, dll_path):
        """Everything a run can change, put back as before the first run."""
        if self._used:
            self._reset_memory()
        self._used = True
        self.dll_path = dll_path
        self.model = model
        self.threads = []
        self.current = None            # thread running now
        self.instructions = 0
        self.in_call = False
        self.page_prot = {self.base + i * PAGE: perm for i, perm in enumerate(self._image_perms)}
        self._loader_next = LOADER_MEM_BASE
        self._crt_next = CRT_DATA_BASE + PAGE
        self._bad_access = None
        self._call_serial = 0
        self.allowed_host_writes = []  # (start, end) ranges in the host records
        self.host_records = []         # (start, end, name), for messages
        self.standin_name = None       # the stand-in running now, for messages
        self.heap = CheckingHeap(HEAP_BASE, HEAP_LIMIT, self.system_write)
        self.globals = GlobalMemory(GLOBAL_BASE, GLOBAL_LIMIT, GLOBAL_HANDLES, self.system_write)
        model.attach(self)
        self.main_thread = self._new_thread()

    def _reset_memory(self):
        uc = self.uc
        for addr, size in ((GDT_BASE, PAGE), (CRT_DATA_BASE, 4 * PAGE), (HOST_RECORDS_BASE, 4 * PAGE),
                           (LOADER_MEM_BASE, _used(self._loader_next - LOADER_MEM_BASE)),
                           (HEAP_BASE, _used(self.heap.used_end - HEAP_BASE)),
                           (GLOBAL_BASE, _used(self.globals.used_end - GLOBAL_BASE))):
            uc.mem_write(addr, _zeros(size))
        uc.mem_write(GDT_BASE + 8, _SS_DESCRIPTOR)
        for t in self.threads:
            uc.mem_write(t.stack_lo, _zeros(STACK_SIZE))
            uc.mem_write(t.teb, _zeros(2 * PAGE))
        # The image: its writable pages, and any page whose protection the
        # DLL changed, back to the loaded bytes and protection.
        for i, perm in enumerate(self._image_perms):
            addr = self.base + i * PAGE
            if perm & UC_PROT_WRITE or self.page_prot[addr] != perm:
                if self.page_prot[addr] != perm:
                    uc.mem_protect(addr, PAGE, perm)
                uc.mem_write(addr, self._image_bytes[i * PAGE:(i + 1) * PAGE])
        if self._startup_hook is not None:
            uc.hook_del(self._startup_hook)
            self._startup_hook = None

    # -- memory -----------------------------------------------------------------

    def _map_fixed(self):
        uc = self.uc
        # Writable: loading a selector sets the descriptor's accessed bit.
        uc.mem_map(GDT_BASE, PAGE, UC_PROT_READ | UC_PROT_WRITE)
        uc.mem_map(STUB_BASE, STUB_SIZE, UC_PROT_READ | UC_PROT_EXEC)
        uc.mem_map(OWN_CODE_BASE, PAGE, UC_PROT_READ | UC_PROT_EXEC)
        uc.mem_write(OWN_CODE_BASE, INITTERM_CODE)
        uc.mem_write(RETURN_ADDRESS, b"\xf4")  # hlt: never executed, emulation stops here
        rw = UC_PROT_READ | UC_PROT_WRITE
        uc.mem_map(CRT_DATA_BASE, PAGE, UC_PROT_READ)
        for addr, size in ((CRT_DATA_BASE + PAGE, 3 * PAGE), (HOST_RECORDS_BASE, 4 * PAGE),
                           (LOADER_MEM_BASE, LOADER_MEM_SIZE), (STACKS_BASE, MAX_THREADS * STACK_SIZE),
                           (HEAP_BASE, HEAP_LIMIT - HEAP_BASE), (GLOBAL_BASE, GLOBAL_LIMIT - GLOBAL_BASE),
                           (TEB_BASE, MAX_THREADS * 2 * PAGE)):
            uc.mem_map(addr, size, rw)
        uc.mem_map(EXE_BASE, PAGE, UC_PROT_READ)
        uc.mem_write(EXE_BASE, self._exe_headers())
        uc.mem_map(PEB_ADDRESS, PAGE, UC_PROT_READ)
        uc.mem_write(PEB_ADDRESS + 8, struct.pack("<I", EXE_BASE))  # ImageBaseAddress
        # GDT: 1 = SS, flat 32-bit data (without the D/B bit the stack would
        # be 16-bit); 2.. = FS of each thread, set up in _new_thread.
        uc.mem_write(GDT_BASE + 8, _SS_DESCRIPTOR)
        uc.reg_write(UC_X86_REG_GDTR, (0, GDT_BASE, PAGE - 1, 0))
        uc.reg_write(UC_X86_REG_SS, 1 << 3)

    @staticmethod
    def _exe_headers():
        h = bytearray(0x200)
        h[0:2] = b"MZ"
        struct.pack_into("<I", h, 0x3C, 0x80)
        h[0x80:0x84] = b"PE\0\0"
        struct.pack_into("<HH", h, 0x84, 0x14C, 0)
        return bytes(h)

    def crt_alloc(self, size):
        """Writable C runtime memory (FILE records, errno cells)."""
        addr = (self._crt_next + 15) & ~15
        if addr + size > CRT_DATA_BASE + 4 * PAGE:
            raise Unmodelled("C runtime data area exhausted")
        self._crt_next = addr + size
        return addr

    def crt_const(self, offset, data):
        """Read-only C runtime data at a fixed offset of the first page."""
        self.uc.mem_write(CRT_DATA_BASE + offset, data)
        return CRT_DATA_BASE + offset

    def _loader_alloc(self, size):
        addr = (self._loader_next + 15) & ~15
        if addr + size > LOADER_MEM_BASE + LOADER_MEM_SIZE:
            raise Unmodelled("loader memory exhausted")
        self._loader_next = addr + size
        return addr

    def read(self, addr, size):
        try:
            return bytes(self.uc.mem_read(addr, size))
        except UcError:
            raise DllFault(f"{self.standin_name or 'the host'} was given {addr:#x}, which cannot be read "
                           f"({size} bytes; {self.describe(addr)})") from None

    def u32(self, addr):
        return struct.unpack("<I", self.read(addr, 4))[0]

    def cstr(self, addr, limit=1 << 16):
        out = bytearray()
        while len(out) < limit:
            chunk = self.read(addr + len(out), min(64, PAGE - ((addr + len(out)) & (PAGE - 1))))
            end = chunk.find(b"\0")
            if end >= 0:
                return bytes(out + chunk[:end])
            out += chunk
        raise DllFault(f"{self.standin_name}: string at {addr:#x} has no terminating zero within {limit} bytes")

    def wstr(self, addr, limit=1 << 16):
        out = bytearray()
        while len(out) < 2 * limit:
            chunk = self.read(addr + len(out), 2)
            if chunk == b"\0\0":
                return out.decode("utf-16-le", "surrogatepass")
            out += chunk
        raise DllFault(f"{self.standin_name}: wide string at {addr:#x} has no terminating zero")

    def write(self, addr, data):
        """A write the DLL asked a stand-in to make: it must be one the DLL
        could make itself."""
        if not data:
            return
        if not self.dll_may_write(addr, len(data)):
            raise DllFault(f"{self.standin_name} was told to write {len(data)} bytes at {addr:#x}, "
                           f"which the DLL does not own ({self.describe(addr)})")
        self.uc.mem_write(addr, bytes(data))

    def write_u32(self, addr, value):
        self.write(addr, struct.pack("<I", value & 0xFFFFFFFF))

    def system_write(self, addr, data):
        """A write the system makes into its own records."""
        self.uc.mem_write(addr, bytes(data))

    # -- the write rules -------------------------------------------------------------

    def dll_may_write(self, addr, size):
        end = addr + size
        img_end = self.base + _page_up(self.image.size_of_image)
        if self.base <= addr and end <= img_end:
            return all(self.page_prot.get(p, 0) & UC_PROT_WRITE
                       for p in range(addr & ~(PAGE - 1), end, PAGE))
        if HEAP_BASE <= addr < HEAP_LIMIT:
            return self.heap.writable(addr, size)
        if GLOBAL_BASE <= addr < GLOBAL_LIMIT:
            return self.globals.writable(addr, size)
        if HOST_RECORDS_BASE <= addr < HOST_RECORDS_BASE + 4 * PAGE:
            return any(lo <= addr and end <= hi for lo, hi in self.allowed_host_writes)
        if STACKS_BASE <= addr < STACKS_BASE + STACK_SIZE * MAX_THREADS:
            t = self.current
            return t is not None and t.stack_lo <= addr and end <= t.frame_top
        if CRT_DATA_BASE + PAGE <= addr and end <= CRT_DATA_BASE + 4 * PAGE:
            return True
        if LOADER_MEM_BASE <= addr and end <= LOADER_MEM_BASE + LOADER_MEM_SIZE:
            return True
        if self.current is not None and self.current.teb <= addr and end <= self.current.teb + 2 * PAGE:
            return True
        return False

    def describe(self, addr):
        if self.base <= addr < self.base + self.image.size_of_image:
            rva = addr - self.base
            for s in self.image.sections:
                if s.rva <= rva < s.rva + _page_up(max(s.virtual_size, 1)):
                    return f"DLL section {s.name} +{rva - s.rva:#x}"
            return f"DLL headers +{rva:#x}"
        if HEAP_BASE <= addr < HEAP_LIMIT:
            return self.heap.describe(addr)
        if GLOBAL_BASE <= addr < GLOBAL_LIMIT:
            return self.globals.describe(addr)
        if HOST_RECORDS_BASE <= addr < HOST_RECORDS_BASE + 4 * PAGE:
            for lo, hi, name in self.host_records:
                if lo <= addr < hi:
                    return f"the host's {name} +{addr - lo}"
            return "the host's memory"
        for t in self.threads:
            if t.stack_lo <= addr < t.stack_hi:
                if addr >= t.frame_top:
                    return f"thread {t.tid}'s stack at or above the return address (the host's frame)"
                return f"thread {t.tid}'s stack"
            if t.teb <= addr < t.teb + 2 * PAGE:
                return f"thread {t.tid}'s TEB"
        names = [(0, 0x10000, "the null page"), (GDT_BASE, GDT_BASE + PAGE, "the GDT"),
                 (STUB_BASE, STUB_BASE + STUB_SIZE, "system code"),
                 (CRT_DATA_BASE, CRT_DATA_BASE + PAGE, "read-only C runtime data"),
                 (GLOBAL_HANDLES, GLOBAL_HANDLES + 0x100000, "a global memory handle (not a pointer)")]
        for lo, hi, name in names:
            if lo <= addr < hi:
                return name
        return "unmapped memory"

    # -- hooks -------------------------------------------------------------------------

    def _install_hooks(self):
        uc = self.uc
        uc.hook_add(UC_HOOK_CODE, self._on_stub, begin=STUB_BASE, end=STUB_BASE + STUB_SIZE - 1)
        uc.hook_add(UC_HOOK_MEM_INVALID, self._on_bad_access)
        # Writes to the host's records, global memory and the GDT are few
        # (or none) and checked one by one; the heap is checked after each
        # call instead.
        for lo, hi in ((HOST_RECORDS_BASE, HOST_RECORDS_BASE + 4 * PAGE), (GLOBAL_BASE, GLOBAL_LIMIT),
                       (GDT_BASE, GDT_BASE + PAGE)):
            uc.hook_add(UC_HOOK_MEM_WRITE, self._on_checked_write, begin=lo, end=hi - 1)
        self._tally = {}   # block address << 16 | size -> times run since the last count
        self._tally_hook = x86_code.add_block_tally(uc, self._tally)

    def _count_instructions(self):
        """Turns the block tally into instructions: each block's count comes
        from a disassembly cached across processes of the same DLL."""
        for block, times in self._tally.items():
            address, size = block >> 16, block & 0xFFFF
            key = (address - self.base, size)
            n = self._block_sizes.get(key)
            if n is None:
                n = x86_code.count_instructions(bytes(self.uc.mem_read(address, size)), address)
                self._block_sizes[key] = n
            self.instructions += n * times
        self._tally.clear()

    def _on_checked_write(self, uc, access, addr, size, value, _):
        if not self.dll_may_write(addr, size):
            eip = uc.reg_read(UC_X86_REG_EIP)
            raise DllFault(f"write of {size} bytes at {addr:#x} ({self.describe(addr)}) "
                           f"by the instruction at {self.where(eip)}")

    def _on_bad_access(self, uc, access, addr, size, value, _):
        kinds = {ucc.UC_MEM_READ_UNMAPPED: "read of unmapped", ucc.UC_MEM_WRITE_UNMAPPED: "write to unmapped",
                 ucc.UC_MEM_FETCH_UNMAPPED: "execution of unmapped", ucc.UC_MEM_WRITE_PROT: "write to read-only",
                 ucc.UC_MEM_READ_PROT: "read of inaccessible", ucc.UC_MEM_FETCH_PROT: "execution of non-executable"}
        eip = uc.reg_read(UC_X86_REG_EIP)
        self._bad_access = (f"{kinds.get(access, 'bad access to')} memory at {addr:#x} "
                            f"({self.describe(addr)}) by the instruction at {self.where(eip)}")
        return False

    def where(self, eip):
        if self.base <= eip < self.base + self.image.size_of_image:
            rva = eip - self.base
            name = self.symbol_for(rva)
            return f"{eip:#x} (RVA {rva:#x}{', ' + name if name else ''})"
        return f"{eip:#x} ({self.describe(eip)})"

    def symbol_for(self, rva):
        best = None
        for name, srva in self.image.symbols.items():
            if srva <= rva and (best is None or srva > best[1]):
                best = (name, srva)
        return f"{best[0]}+{rva - best[1]:#x}" if best else ""

    def _on_stub(self, uc, address, size, _):
        standin, label = self._stub_at[address]
        esp = uc.reg_read(UC_X86_REG_ESP)
        args = struct.unpack(f"<{standin.nargs}I", self.read(esp + 4, 4 * standin.nargs)) if standin.nargs else ()
        self.standin_name = label
        try:
            result = standin.func(self.model, *args)
        finally:
            self.standin_name = None
        if result is not None:
            uc.reg_write(UC_X86_REG_EAX, result & 0xFFFFFFFF)

    # -- stand-ins ---------------------------------------------------------------------------

    def _make_stubs(self):
        """A stub for every stand-in, at an address fixed by the table's
        order: `ret` for cdecl, `ret n` for stdcall."""
        from standins import standin_table
        standins = standin_table()
        code = bytearray()
        for key in sorted(standins):
            standin = standins[key]
            if standin.conv == "data" or standin.address:
                continue
            addr = STUB_BASE + len(code)
            ret = b"\xc3" if standin.conv == "cdecl" or standin.nargs == 0 else b"\xc2" + struct.pack("<H", 4 * standin.nargs)
            code += ret.ljust(8, b"\xcc")
            self._stubs[key] = addr
            self._stub_at[addr] = (standin, f"{standin.dll}!{standin.name}")
        self.uc.mem_write(STUB_BASE, bytes(code))

    def stub_for(self, standin, dll, name):
        if standin.address:
            return standin.address
        return self._stubs[(dll.lower(), name)]

    # -- threads ------------------------------------------------------------------------------

    def _new_thread(self):
        index = len(self.threads)
        if index == MAX_THREADS:
            raise Unmodelled(f"more than {MAX_THREADS} threads")
        stack_lo = STACKS_BASE + index * STACK_SIZE
        teb = TEB_BASE + index * 2 * PAGE
        t = Thread(0x100 + 4 * index, index, stack_lo, stack_lo + STACK_SIZE, teb)
        t.tls_array = self._loader_alloc(64 * 4)
        teb_fields = {0x00: 0xFFFFFFFF, 0x04: t.stack_hi, 0x08: t.stack_lo, 0x18: teb,
                      0x20: 0x40, 0x24: t.tid, 0x2C: t.tls_array, 0x30: PEB_ADDRESS}
        for off, value in teb_fields.items():
            self.uc.mem_write(teb + off, struct.pack("<I", value))
        self.uc.mem_write(GDT_BASE + t.fs_selector, _descriptor(teb, 2 * PAGE - 1, 0x93, 0x4))
        self.threads.append(t)
        return t

    def _give_tls_block(self, thread):
        tls = self.image.tls
        if tls is None:
            return
        start, end = tls.start_va - self.image.image_base + self.base, tls.end_va - self.image.image_base + self.base
        template = self.read(start, end - start) if end > start else b""
        block = self._loader_alloc(len(template) + tls.zero_fill + 4)
        self.uc.mem_write(block, template + bytes(tls.zero_fill))
        self.uc.mem_write(thread.tls_array, struct.pack("<I", block))

    def start_thread(self, align=0, fpu_control=X87_CONTROL_DEFAULT):
        """A new host thread: TLS block, then TLS callbacks and the entry
        point with DLL_THREAD_ATTACH on that thread."""
        t = self._new_thread()
        self._give_tls_block(t)
        self._notify(t, DLL_THREAD_ATTACH, align, fpu_control)
        return t

    def end_thread(self, t, align=0, fpu_control=X87_CONTROL_DEFAULT):
        self._notify(t, DLL_THREAD_DETACH, align, fpu_control)
        t.alive = False

    # -- loading --------------------------------------------------------------------------------

    def _map_image(self):
        """The image as the loader leaves it: one mapping per run of pages
        with the same protection: headers read-only, each section as its
        characteristics say (data is not executable)."""
        perms, image = self._image_perms, self._image_bytes
        start = 0
        for i in range(1, len(perms) + 1):
            if i == len(perms) or perms[i] != perms[start]:
                self.uc.mem_map(self.base + start * PAGE, (i - start) * PAGE, perms[start])
                self.uc.mem_write(self.base + start * PAGE, image[start * PAGE:i * PAGE])
                start = i

    def load(self, align=0, fpu_control=X87_CONTROL_DEFAULT):
        """LoadLibrary: the image is mapped, relocated and bound already;
        static TLS for every thread, then DLL_PROCESS_ATTACH."""
        for t in self.threads:
            self._give_tls_block(t)
        self._watch_for_startup_end()
        self._notify(self.main_thread, DLL_PROCESS_ATTACH, align, fpu_control)

    def _built_image(self):
        """The image's bytes as loaded at self.base, and each page's
        protection. Built once per DLL and base."""
        key = (pe_image.content_key(self.dll_bytes), self.base)
        if key not in _built_images:
            img = self.image
            if self.base != img.image_base and not img.has_relocations:
                raise DllFault(f"cannot load at {self.base:#x} instead of {img.image_base:#x}: "
                               "the DLL carries no base relocations")
            npages = _page_up(img.size_of_image) // PAGE
            image = bytearray(npages * PAGE)
            image[:img.size_of_headers] = img.data[:img.size_of_headers]
            perms = [UC_PROT_READ] * npages
            for s in img.sections:
                raw = img.data[s.raw_offset:s.raw_offset + min(s.raw_size, s.virtual_size or s.raw_size)]
                image[s.rva:s.rva + len(raw)] = raw
                first, count = s.rva // PAGE, _page_up(max(s.virtual_size, s.raw_size, 1)) // PAGE
                perms[first:first + count] = [_SECTION_PERMS[(s.executable, s.writable)]] * count
            delta = (self.base - img.image_base) & 0xFFFFFFFF
            if delta:
                for rva in img.relocations:
                    v = struct.unpack_from("<I", image, rva)[0]
                    struct.pack_into("<I", image, rva, (v + delta) & 0xFFFFFFFF)
            self._bind_imports(image)
            if img.tls is not None:
                struct.pack_into("<I", image, img.tls.index_va - img.image_base, 0)  # the TLS index
            _built_images[key] = (bytes(image), perms[:npages])
        return _built_images[key]

    def _watch_for_startup_end(self):
        """Blocks the C runtime allocates while it starts (libstdc++'s
        emergency exception pool) live until the process ends; those made
        once the DLL's own DllMain runs must be freed by the time it is
        unloaded. Without a DllMain symbol, the DLL's first use of a
        file-system service marks the same moment."""
        rva = self.image.symbols.get("_DllMain@12")
        if rva is None:
            self.model.on_first_service = self._startup_over
            return

        def hook(uc, address, size, _):
            self._startup_over()
            uc.hook_del(self._startup_hook)
            self._startup_hook = None
        self._startup_hook = self.uc.hook_add(UC_HOOK_CODE, hook, begin=self.base + rva, end=self.base + rva)

    def _startup_over(self):
        self.heap.startup = False

    def unload(self, align=0, fpu_control=X87_CONTROL_DEFAULT):
        """FreeLibrary: TLS callbacks and the entry point with
        DLL_PROCESS_DETACH (lpReserved NULL: the process goes on)."""
        self._notify(self.main_thread, DLL_PROCESS_DETACH, align, fpu_control)

    def _bind_imports(self, image):
        from standins import standin_table
        standins = standin_table()
        decorations = self.image.import_decorations()
        missing = []
        for imp in self.image.imports:
            standin = standins.get((imp.dll.lower(), imp.name))
            if standin is None:
                missing.append(f"{imp.dll}!{imp.name}")
                continue
            decorated = decorations.get(imp.iat_rva)
            if decorated is not None and not standin.matches(decorated):
                raise Unmodelled(f"import {imp.dll}!{imp.name}: the DLL was linked against {decorated}, "
                                 f"but the stand-in is {standin.describe()}")
            addr = self.stub_for(standin, imp.dll, imp.name)
            struct.pack_into("<I", image, imp.iat_rva, addr)
        if missing:
            raise Unmodelled("imports without a stand-in: " + ", ".join(missing))

    def _notify(self, thread, reason, align, fpu_control):
        """TLS callbacks, then the entry point, as the loader calls them, on
        the thread and with the FPU state of the host's call."""
        img = self.image
        handle = struct.pack("<III", self.base, reason, 0)
        if img.tls is not None and img.tls.callbacks_va:
            pos = img.tls.callbacks_va - img.image_base + self.base
            while True:
                cb = self.u32(pos)
                if cb == 0:
                    break
                self.call(thread, cb, handle, 12, align, f"TLS callback {cb:#x} ({reason=})", fpu_control)
                pos += 4
        if img.entry_rva:
            result = self.call(thread, self.base + img.entry_rva, handle, 12, align, f"entry point ({reason=})",
                               fpu_control)
            if reason == DLL_PROCESS_ATTACH and result == 0:
                raise DllFault("the entry point refused DLL_PROCESS_ATTACH")

    # -- calls ---------------------------------------------------------------------------------------

    def call(self, thread, address, args, pop, align, what, fpu_control=X87_CONTROL_DEFAULT):
        """Calls `address` on `thread` as a 32-bit host does: the argument
        bytes pushed so that ESP mod 16 == align at the call instruction.
        Afterwards the callee must have removed exactly `pop` bytes and kept
        EBX, ESI, EDI, EBP, DF clear, an empty x87 stack and the control
        words. Returns EAX; raises DllFault otherwise."""
        uc = self.uc
        if self.in_call:
            raise Unmodelled(f"{what}: a call into the DLL while another is running")
        top = thread.stack_hi - 256    # above: the host's own frame
        esp_call = ((top - len(args)) & ~15) + align
        if esp_call + len(args) > top:
            esp_call -= 16
        entry_esp = esp_call - 4
        uc.mem_write(esp_call, args)
        uc.mem_write(entry_esp, struct.pack("<I", RETURN_ADDRESS))

        self._call_serial += 1
        saved = {UC_X86_REG_EBX: 0xB0B00000, UC_X86_REG_ESI: 0x51510000,
                 UC_X86_REG_EDI: 0xD1D10000, UC_X86_REG_EBP: 0xEBEB0000}
        for reg, v in saved.items():
            saved[reg] = v | (self._call_serial & 0xFFFF)
            uc.reg_write(reg, saved[reg])
        for reg, v in ((UC_X86_REG_EAX, 0xEAEAEAEA), (UC_X86_REG_ECX, 0xECECECEC), (UC_X86_REG_EDX, 0xEDEDEDED)):
            uc.reg_write(reg, v)
        uc.reg_write(UC_X86_REG_ESP, entry_esp)
        uc.reg_write(UC_X86_REG_EFLAGS, 0x202)
        uc.reg_write(UC_X86_REG_FS, thread.fs_selector)
        uc.reg_write(UC_X86_REG_FPCW, fpu_control)
        uc.reg_write(UC_X86_REG_FPSW, 0)
        uc.reg_write(UC_X86_REG_FPTAG, 0xFFFF)
        uc.reg_write(UC_X86_REG_MXCSR, MXCSR_DEFAULT)

        previous = self.current
        self.current = thread
        thread.frame_top = entry_esp
        frame_hook = uc.hook_add(UC_HOOK_MEM_WRITE, self._on_checked_write, begin=entry_esp, end=thread.stack_hi - 1)
        self.in_call = True
        self._bad_access = None
        try:
            uc.emu_start(address, RETURN_ADDRESS)
        except UcError as e:
            raise DllFault(f"{what}: {self._bad_access or e}") from None
        except DllFault as e:
            raise DllFault(f"{what}: {e}") from None
        finally:
            self.in_call = False
            uc.hook_del(frame_hook)
            self._count_instructions()
            thread.frame_top = thread.stack_hi
            self.current = previous

        eip = uc.reg_read(UC_X86_REG_EIP)
        if eip != RETURN_ADDRESS:
            raise DllFault(f"{what}: stopped at {self.where(eip)} instead of returning")
        esp = uc.reg_read(UC_X86_REG_ESP)
        problems = []
        if esp != esp_call + pop:
            problems.append(f"removed {esp - esp_call:+d} bytes of arguments, expected {pop}")
        names = {UC_X86_REG_EBX: "EBX", UC_X86_REG_ESI: "ESI", UC_X86_REG_EDI: "EDI", UC_X86_REG_EBP: "EBP"}
        for reg, v in saved.items():
            if uc.reg_read(reg) != v:
                problems.append(f"{names[reg]} not preserved ({v:#x} -> {uc.reg_read(reg):#x})")
        if uc.reg_read(UC_X86_REG_EFLAGS) & 0x400:
            problems.append("direction flag left set")
        fpsw, fptag = uc.reg_read(UC_X86_REG_FPSW), uc.reg_read(UC_X86_REG_FPTAG)
        if (fpsw >> 11) & 7 or fptag != 0xFFFF:
            problems.append(f"x87 stack not empty (status {fpsw:#06x}, tags {fptag:#06x})")
        if uc.reg_read(UC_X86_REG_FPCW) != fpu_control:
            problems.append(f"x87 control word changed {fpu_control:#06x} -> {uc.reg_read(UC_X86_REG_FPCW):#06x}")
        if uc.reg_read(UC_X86_REG_MXCSR) & ~0x3F != MXCSR_DEFAULT:
            problems.append(f"MXCSR changed to {uc.reg_read(UC_X86_REG_MXCSR):#x}")
        used = self.heap.used_end - HEAP_BASE
        stray = self.heap.stray_write(bytes(uc.mem_read(HEAP_BASE, used))) if used else None
        if stray is not None:
            problems.append(f"wrote heap memory outside every live block at {stray:#x} ({self.heap.describe(stray)})")
        problems += self.model.after_call()
        if problems:
            raise DllFault(f"{what} at ESP mod 16 = {align}: " + "; ".join(problems))
        return uc.reg_read(UC_X86_REG_EAX)
