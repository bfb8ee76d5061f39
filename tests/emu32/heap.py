"""The two allocators the DLL can reach: the C runtime heap (malloc and
friends) and the Win32 global memory blocks behind the clipboard.

Both hand out addresses that are never used again, with a filled gap after
every block and freed blocks filled too, so that a write through a stale
or overrunning pointer lands outside every live block. The process checks
after every call that those bytes are unchanged (CheckingHeap.stray_write)
rather than watching each write, which would slow every store down.
"""

import bisect
from dataclasses import dataclass

from errors import DllFault

ALIGN = 16
GAP = 16            # at least this many bytes after every block
GAP_FILL = 0xFD     # what the gaps hold
FREED_FILL = 0xDD   # what a freed block holds


def _round_up(n, a):
    return (n + a - 1) // a * a


@dataclass
class HeapBlock:
    addr: int
    size: int
    seq: int            # allocation number, from 1
    live: bool = True
    startup: bool = False  # made while the C runtime was starting


class CheckingHeap:
    def __init__(self, base, limit, fill):
        self.base = base
        self.limit = limit
        self._fill = fill            # fill(addr, bytes) writes the process's memory
        self._next = base
        self._starts = []            # ascending, parallel to _blocks
        self._blocks = []
        self._live = {}              # addr -> HeapBlock
        self._expected = bytearray() # from base: gaps and freed blocks as filled
        self.seq = 0
        self.startup = True          # cleared by the process once the DLL's own code runs

    def allocate(self, size):
        """A new block's address, or 0 when the region is exhausted."""
        addr = self._next
        end = addr + _round_up(max(size, 1), ALIGN) + GAP
        if end > self.limit:
            return 0
        self._next = end
        self.seq += 1
        block = HeapBlock(addr, size, self.seq, startup=self.startup)
        self._starts.append(addr)
        self._blocks.append(block)
        self._live[addr] = block
        gap = bytes([GAP_FILL]) * (end - addr - size)
        self._expected += bytes(size) + gap
        self._fill(addr + size, gap)
        return addr

    @property
    def used_end(self):
        """The end of the memory handed out so far."""
        return self._next

    def block_at(self, addr):
        """The block whose first byte is addr, live or not, else None."""
        i = bisect.bisect_right(self._starts, addr) - 1
        if i >= 0 and self._blocks[i].addr == addr:
            return self._blocks[i]
        return None

    def block_containing(self, addr):
        i = bisect.bisect_right(self._starts, addr) - 1
        if i >= 0:
            b = self._blocks[i]
            if addr < b.addr + max(b.size, 1):
                return b
        return None

    def release(self, addr, what):
        """Marks the block at addr free; a fault for a pointer that is not the
        start of a live block."""
        b = self.block_at(addr)
        if b is None:
            inside = self.block_containing(addr)
            where = f" (inside block #{inside.seq} at {inside.addr:#x})" if inside else ""
            raise DllFault(f"{what}({addr:#x}): not a pointer the heap handed out{where}")
        if not b.live:
            raise DllFault(f"{what}({addr:#x}): block #{b.seq} of {b.size} bytes was already freed (double free)")
        b.live = False
        del self._live[addr]
        fill = bytes([FREED_FILL]) * b.size
        self._expected[addr - self.base:addr - self.base + b.size] = fill
        self._fill(addr, fill)
        return b

    def writable(self, addr, size):
        b = self.block_containing(addr)
        return b is not None and b.live and addr + size <= b.addr + b.size

    def stray_write(self, memory):
        """Given the bytes from base to used_end, the first address outside
        every live block whose byte is not what was left there, or None."""
        expected = bytearray(self._expected)
        for b in self._live.values():
            o = b.addr - self.base
            expected[o:o + b.size] = memory[o:o + b.size]
        if expected == memory:
            return None
        lo, hi = 0, len(memory)
        while hi - lo > 1:  # the first difference, by halving
            mid = (lo + hi) // 2
            if expected[lo:mid] != memory[lo:mid]:
                hi = mid
            else:
                lo = mid
        return self.base + lo

    def describe(self, addr):
        b = self.block_containing(addr)
        if b is None:
            i = bisect.bisect_right(self._starts, addr) - 1
            if i >= 0:
                b = self._blocks[i]
                return f"heap gap {addr - b.addr - b.size} bytes after block #{b.seq} ({b.size} bytes at {b.addr:#x})"
            return "heap, before any block"
        state = "live" if b.live else "freed"
        return f"{state} heap block #{b.seq} ({b.size} bytes at {b.addr:#x}), offset {addr - b.addr}"

    def live_blocks(self):
        return list(self._live.values())


@dataclass
class GlobalBlock:
    handle: int
    addr: int
    size: int
    flags: int
    locks: int = 0
    owner: str = "dll"      # "dll", "clipboard" or "freed"
    free_refused: bool = False    # a GlobalFree of it failed by injection
    unlock_refused: bool = False  # a GlobalUnlock of it failed by injection
    text: bytes = None            # the text, once the clipboard holds it


GMEM_MOVEABLE = 0x0002
GMEM_ZEROINIT = 0x0040


class GlobalMemory:
    """GlobalAlloc blocks. A movable block's handle is not its address: the
    handles lie in unmapped memory, so using one as a pointer faults."""

    def __init__(self, data_base, data_limit, handle_base, fill):
        self._heap = CheckingHeap(data_base, data_limit, fill)
        self._handle_next = handle_base + 4
        self.blocks = {}  # handle -> GlobalBlock

    def allocate(self, flags, size):
        addr = self._heap.allocate(size)
        if not addr:
            return None
        if flags & GMEM_MOVEABLE:
            handle = self._handle_next
            self._handle_next += 8
        else:
            handle = addr
        block = GlobalBlock(handle, addr, size, flags)
        self.blocks[handle] = block
        return block

    def get(self, handle, what):
        block = self.blocks.get(handle)
        if block is None:
            raise DllFault(f"{what}({handle:#x}): not a global memory handle")
        if block.owner == "freed":
            raise DllFault(f"{what}({handle:#x}): the block was already freed")
        if block.owner == "clipboard":
            raise DllFault(f"{what}({handle:#x}): the block belongs to the clipboard since SetClipboardData")
        return block

    def writable(self, addr, size):
        """Only the bytes of a block that is locked (or fixed) may be written."""
        b = self._heap.block_containing(addr)
        if b is None or not b.live or addr + size > b.addr + b.size:
            return False
        for block in self.blocks.values():
            if block.addr == b.addr:
                return block.owner == "dll" and (block.locks > 0 or not block.flags & GMEM_MOVEABLE)
        return False

    @property
    def used_end(self):
        return self._heap.used_end

    def discard(self, block):
        self._heap.release(block.addr, "GlobalFree")
        block.owner = "freed"

    def describe(self, addr):
        return "global memory: " + self._heap.describe(addr)

    def leaked(self):
        """Blocks the DLL obtained and neither freed nor handed to the
        clipboard (a refused GlobalFree counts as freed: the DLL tried)."""
        return [b for b in self.blocks.values() if b.owner == "dll" and not b.free_refused]
