"""msvcrt stand-ins (cdecl): start-up and fatal errors, memory and strings,
output to stdout and stderr."""

import re

from errors import DllFault
from process import OWN_CODE_BASE
from standins import (EBADF, ENOMEM, FILE_SIZE, IOB, LARGE_ALLOCATION, MB_CUR_MAX, STANDINS, StandIn, msvcrt,
                      msvcrt_data, s32)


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
    return m.errno_cell()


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
    m.io_log.append(("alloc", size))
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


def _compare(x, y):
    """-1, 0 or 1 as the bytes compare (unsigned, as the C library does)."""
    return 0 if x == y else (-1 if x < y else 1)


@msvcrt(3)
def memcmp(m, a, b, n):
    return _compare(m.proc.read(a, n), m.proc.read(b, n))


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
    return _compare(m.proc.cstr(a), m.proc.cstr(b))


@msvcrt(3)
def strncmp(m, a, b, n):
    return _compare(m.proc.cstr(a)[:n], m.proc.cstr(b)[:n])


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
# msvcrt: stdout and stderr
# ======================================================================================

def _std_file(m, addr, what):
    """Checks that a FILE is stdin, stdout or stderr: the only ones there
    are, since the DLL opens no file through the C runtime."""
    if not (m.iob <= addr < m.iob + 3 * FILE_SIZE and (addr - m.iob) % FILE_SIZE == 0):
        raise DllFault(f"{what}({addr:#x}): not an open FILE")


def _put(m, addr, data, what):
    _std_file(m, addr, what)
    m.output += data  # stdout and stderr alike: the plug-in writes to neither


@msvcrt(4)
def fwrite(m, buf, size, count, addr):
    _put(m, addr, m.proc.read(buf, size * count), "fwrite")
    return count if size else 0


@msvcrt(2)
def fputc(m, c, addr):
    _put(m, addr, bytes([c & 0xFF]), "fputc")
    return c & 0xFF


@msvcrt(2)
def fputs(m, s, addr):
    _put(m, addr, m.proc.cstr(s), "fputs")
    return 0


@msvcrt(3)
def vfprintf(m, addr, fmt, args):
    text = _format(m, m.proc.cstr(fmt), args)
    _put(m, addr, text, "vfprintf")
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
            out += str(s32(value)).encode()
        elif conv == b"u":
            out += str(value).encode()
        else:
            out += (b"%x" % value if conv in b"xp" else b"%X" % value)
    return bytes(out + fmt[pos:])


# The C runtime holds no open descriptor: the DLL opens no file through it.

@msvcrt(3)
def _read(m, fd, buf, n):
    m.set_errno(EBADF)
    return 0xFFFFFFFF


@msvcrt(1)
def _close(m, fd):
    m.set_errno(EBADF)
    return 0xFFFFFFFF
