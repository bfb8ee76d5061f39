"""USER32 stand-ins (stdcall): the clipboard."""

from errors import DllFault, Unmodelled
from heap import GMEM_MOVEABLE
from standins import (CF_TEXT, ERROR_ACCESS_DENIED, ERROR_CLIPBOARD_NOT_OPEN, ERROR_INVALID_HANDLE,
                      ERROR_NOT_ENOUGH_MEMORY, fail, user32)


# ======================================================================================
# USER32: the clipboard
# ======================================================================================

@user32(1)
def OpenClipboard(m, window):
    m.note("OpenClipboard")
    cb = m.clipboard
    if m.faults.fails("OpenClipboard") or cb.busy or cb.open_by not in (None, m.tid):
        return fail(m, ERROR_ACCESS_DENIED)
    cb.open_by = m.tid
    return 1


@user32(0)
def EmptyClipboard(m):
    m.note("EmptyClipboard")
    cb = m.clipboard
    if cb.open_by != m.tid:
        return fail(m, ERROR_CLIPBOARD_NOT_OPEN)
    if m.faults.fails("EmptyClipboard"):
        return fail(m, ERROR_ACCESS_DENIED)
    for block in cb.blocks.values():
        m.proc.globals.discard(block)
    cb.blocks.clear()
    return 1


@user32(2)
def SetClipboardData(m, fmt, handle):
    m.note("SetClipboardData")
    cb = m.clipboard
    if cb.open_by != m.tid:
        return fail(m, ERROR_CLIPBOARD_NOT_OPEN)
    if handle == 0:
        raise Unmodelled("SetClipboardData with no block (delayed rendering)")
    block = m.proc.globals.get(handle, "SetClipboardData")
    if m.faults.fails("SetClipboardData"):
        return fail(m, ERROR_NOT_ENOUGH_MEMORY)
    if not block.flags & GMEM_MOVEABLE:
        return fail(m, ERROR_INVALID_HANDLE)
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
        return fail(m, ERROR_CLIPBOARD_NOT_OPEN)
    cb.open_by = None
    if m.faults.fails("CloseClipboard"):
        return fail(m, ERROR_ACCESS_DENIED)
    return 1
