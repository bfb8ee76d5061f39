"""KERNEL32 stand-ins (stdcall): errors, threads and modules; the file
system; files opened by handle; the profile store; code pages; memory;
synchronisation and thread-local storage."""

import fnmatch
import os
import struct
from dataclasses import dataclass

import codepage
import profile_ini
from errors import DllFault, Unmodelled
from heap import GMEM_ZEROINIT
from standins import (CP_ACP, CP_THREAD_ACP, CP_UTF8, ERROR_ACCESS_DENIED, ERROR_BAD_LENGTH, ERROR_DISCARDED,
                      ERROR_FILE_NOT_FOUND, ERROR_HANDLE_EOF, ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_HANDLE,
                      ERROR_INVALID_NAME, ERROR_INVALID_PARAMETER, ERROR_IO_DEVICE, ERROR_IO_INCOMPLETE,
                      ERROR_IO_PENDING, ERROR_MOD_NOT_FOUND, ERROR_NO_UNICODE_TRANSLATION, ERROR_OPERATION_ABORTED,
                      ERROR_NOACCESS, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_LOCKED, ERROR_PATH_NOT_FOUND,
                      ERROR_PROC_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_SUCCESS, ERROR_TOO_MANY_POSTS,
                      FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_DIRECTORY, FILE_SHARE_DELETE, FILE_SHARE_READ,
                      FILE_SHARE_WRITE, GENERIC_READ, INFINITE, INVALID_HANDLE_VALUE, MB_ERR_INVALID_CHARS,
                      OPEN_EXISTING, STANDINS, STATUS_CANCELLED, STATUS_END_OF_FILE, STATUS_PENDING, STATUS_SUCCESS,
                      SYSTEM_MODULES, WAIT_OBJECT_0, WAIT_TIMEOUT, WC_ERR_INVALID_CHARS,
                      WC_NO_BEST_FIT_CHARS, FileOpen, fail, kernel32, s32)
from vfs import PathError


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
    # The time passes on the model's clock. Nothing else runs while the DLL
    # sleeps: a loop that sleeps until another thread acts would wait for
    # ever.
    m.sleeps += 1
    if m.sleeps > 1000:
        raise DllFault("more than 1000 Sleep calls in one call: waiting for something no other thread will do")
    if ms == INFINITE:
        raise DllFault("Sleep(INFINITE): nothing would wake the thread")
    m.slept_ms += ms
    m.clock_ns += ms * 10**6
    if m.during_sleep is not None:
        m.during_sleep(ms)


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


def _get_module_handle(m, name):
    return _module_handle(m, name) or fail(m, ERROR_MOD_NOT_FOUND)


@kernel32(1)
def GetModuleHandleA(m, name):
    return _get_module_handle(m, m.optional_astr(name))


@kernel32(1)
def GetModuleHandleW(m, name):
    return _get_module_handle(m, m.optional_wstr(name))


@kernel32(1)
def LoadLibraryA(m, name):
    return GetModuleHandleA(m, name) if name else fail(m, ERROR_INVALID_PARAMETER)


@kernel32(1)
def LoadLibraryW(m, name):
    return GetModuleHandleW(m, name) if name else fail(m, ERROR_INVALID_PARAMETER)


@kernel32(1)
def FreeLibrary(m, handle):
    if handle in SYSTEM_MODULES.values() or handle == m.proc.base:
        return 1
    return fail(m, ERROR_MOD_NOT_FOUND)


@kernel32(2)
def GetProcAddress(m, module, name):
    if name < 0x10000:
        return fail(m, ERROR_PROC_NOT_FOUND)  # by ordinal: none of ours
    wanted = m.astr(name)
    if module == m.proc.base:
        rva = m.proc.image.exports.get(wanted)
        return m.proc.base + rva if rva is not None else fail(m, ERROR_PROC_NOT_FOUND)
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
    return fail(m, ERROR_MOD_NOT_FOUND)


def _module_file_name(m, module, buf, size, encode, unit):
    if m.faults.fails("GetModuleFileName"):
        return fail(m, ERROR_NOT_ENOUGH_MEMORY)
    m.service_used()
    if module == 0:
        name = m.exe_path
    elif module == m.proc.base:
        name = m.module_path
    else:
        return fail(m, ERROR_MOD_NOT_FOUND)
    return _copy_cut(m, buf, size, encode(name), unit)


def _copy_cut(m, buf, size, data, unit):
    """Copies a name into a buffer of `size` units the way GetModuleFileName
    does: cut to size-1 units and terminated when too long, returning size
    with ERROR_INSUFFICIENT_BUFFER; else its length."""
    length = len(data) // unit
    if size == 0:
        return fail(m, ERROR_INSUFFICIENT_BUFFER)
    if length >= size:
        m.proc.write(buf, data[:(size - 1) * unit] + bytes(unit))
        return fail(m, ERROR_INSUFFICIENT_BUFFER, size)
    m.proc.write(buf, data + bytes(unit))
    m.set_error(ERROR_SUCCESS)
    return length


@kernel32(3)
def GetModuleFileNameA(m, module, buf, size):
    return _module_file_name(m, module, buf, size, lambda name: codepage.encode(name)[0], 1)


@kernel32(3)
def GetModuleFileNameW(m, module, buf, size):
    return _module_file_name(m, module, buf, size, lambda name: name.encode("utf-16-le"), 2)


# ======================================================================================
# KERNEL32: the file system
# ======================================================================================

def _find(m, pattern, out, wide):
    m.service_used()
    if m.faults.fails("FindFirstFile", pattern):
        return fail(m, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE)
    if not pattern or pattern.endswith(("\\", "/")):
        return fail(m, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE)
    full = m.files.absolute(pattern)
    folder, name = full.rsplit("\\", 1)
    try:
        host_folder = m.host_path(folder + "\\")
    except PathError:
        return fail(m, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE)
    if not os.path.isdir(host_folder):
        return fail(m, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE)
    matches = sorted(e for e in os.listdir(host_folder) if fnmatch.fnmatch(e.lower(), name.lower())) \
        if any(c in name for c in "*?") else [e for e in os.listdir(host_folder) if e.lower() == name.lower()]
    if not matches:
        return fail(m, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE)
    entry = os.path.join(host_folder, matches[0])
    is_dir = os.path.isdir(entry)
    size = 0 if is_dir else os.path.getsize(entry)
    head = struct.pack("<I24xII8x", FILE_ATTRIBUTE_DIRECTORY if is_dir else FILE_ATTRIBUTE_ARCHIVE, 0, size)
    if wide:
        record = head + matches[0].encode("utf-16-le").ljust(520, b"\0")[:520] + bytes(28)
    else:
        record = head + matches[0].encode("latin-1").ljust(260, b"\0")[:260] + bytes(14)
    m.proc.write(out, record)
    handle = m.new_find_handle()
    m.find_handles[handle] = full
    m.set_error(ERROR_SUCCESS)
    return handle


@kernel32(2)
def FindFirstFileA(m, pattern, out):
    return _find(m, m.astr(pattern), out, wide=False)


@kernel32(2)
def FindFirstFileW(m, pattern, out):
    return _find(m, m.wstr_as_8bit(pattern), out, wide=True)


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
        return fail(m, ERROR_PATH_NOT_FOUND)
    if os.path.isdir(host):
        return fail(m, ERROR_ACCESS_DENIED)
    if not os.path.exists(host):
        return fail(m, ERROR_FILE_NOT_FOUND)
    if any(not f.share & FILE_SHARE_DELETE for f in _handles_on(m, path)):
        return fail(m, ERROR_SHARING_VIOLATION)
    # Opened with delete sharing: the name goes, and the handle still reads.
    os.remove(host)
    m.deleted.append(m.files.absolute(path))
    return 1


@kernel32(1)
def DeleteFileA(m, path):
    return _delete(m, m.astr(path))


@kernel32(1)
def DeleteFileW(m, path):
    return _delete(m, m.wstr_as_8bit(path))


GET_FILE_EX_INFO_STANDARD = 0


def _attributes(m, path, level, out):
    """WIN32_FILE_ATTRIBUTE_DATA: attributes, creation, last access and last
    write times, size high and low; the file is not opened."""
    m.service_used()
    if level != GET_FILE_EX_INFO_STANDARD:
        raise Unmodelled(f"GetFileAttributesEx({path!r}) with information level {level}")
    if m.faults.fails("GetFileAttributesEx", path):
        return fail(m, ERROR_ACCESS_DENIED)
    if not path or any(c in path for c in "*?"):
        return fail(m, ERROR_INVALID_NAME)
    try:
        host = m.host_path(path)
    except PathError:
        return fail(m, ERROR_PATH_NOT_FOUND)
    if not os.path.lexists(host):
        return fail(m, ERROR_FILE_NOT_FOUND)
    st = os.stat(host)
    is_dir = os.path.isdir(host)
    size = 0 if is_dir else st.st_size
    m.proc.write(out, struct.pack("<IQQQII", FILE_ATTRIBUTE_DIRECTORY if is_dir else FILE_ATTRIBUTE_ARCHIVE,
                                  _filetime(m.files.creation_ns(host)), _filetime(st.st_atime_ns),
                                  _filetime(st.st_mtime_ns), size >> 32, size & 0xFFFFFFFF))
    m.set_error(ERROR_SUCCESS)
    return 1


@kernel32(3)
def GetFileAttributesExA(m, path, level, out):
    return _attributes(m, m.astr(path), level, out)


@kernel32(3)
def GetFileAttributesExW(m, path, level, out):
    return _attributes(m, m.wstr_as_8bit(path), level, out)


# ======================================================================================
# KERNEL32: files opened by handle
# ======================================================================================

@dataclass
class FileHandle:
    path: str            # the full Windows path it was opened with
    file: object         # the host file, unbuffered: a change of the file shows in the next read
    share: int           # the share mode it was opened with
    overlapped: bool = False  # opened with FILE_FLAG_OVERLAPPED: every read names its offset
    fail_reads: bool = False  # an injected read error is sticky


@dataclass
class PendingRead:
    """An overlapped read the system has not completed yet."""
    handle: int
    overlapped: int      # the OVERLAPPED record's address
    event: int
    buf: int
    data: bytes          # what the read delivers when it completes
    completes_ns: int    # when, on the model's clock


FILE_FLAG_OVERLAPPED = 0x40000000


FILE_SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
# Flags that only hint at the way the file will be read: nothing a read sees changes.
_ACCESS_HINTS = 0x10000000 | 0x08000000  # FILE_FLAG_RANDOM_ACCESS, FILE_FLAG_SEQUENTIAL_SCAN
_FLAG_NAMES = {0x80000000: "FILE_FLAG_WRITE_THROUGH", 0x40000000: "FILE_FLAG_OVERLAPPED",
               0x20000000: "FILE_FLAG_NO_BUFFERING", 0x04000000: "FILE_FLAG_DELETE_ON_CLOSE",
               0x02000000: "FILE_FLAG_BACKUP_SEMANTICS", 0x01000000: "FILE_FLAG_POSIX_SEMANTICS",
               0x00200000: "FILE_FLAG_OPEN_REPARSE_POINT"}
# 1601-01-01 to 1970-01-01 in the 100 ns units of a FILETIME.
_FILETIME_1970 = 116444736000000000
_VOLUME_SERIAL = 0x4D455445


def _handles_on(m, path):
    """The open file handles on the file at a Windows path."""
    full = m.files.absolute(path).lower()
    return [f for f in m.file_handles.values() if f.path.lower() == full]


def _create_file(m, path, access, share, security, disposition, flags, template):
    m.service_used()
    what = f"CreateFile({path!r})"
    if access != GENERIC_READ:
        raise Unmodelled(f"{what} with access {access:#x}: only GENERIC_READ is modelled")
    if disposition != OPEN_EXISTING:
        raise Unmodelled(f"{what} with creation disposition {disposition}: only OPEN_EXISTING is modelled")
    # The low 16 bits are attributes, which opening an existing file ignores.
    other = flags & 0xFFFF0000 & ~_ACCESS_HINTS & ~FILE_FLAG_OVERLAPPED
    if other:
        names = [_FLAG_NAMES.get(bit, f"{bit:#010x}") for bit in (1 << i for i in range(16, 32)) if other & bit]
        raise Unmodelled(f"{what} with " + ", ".join(names))
    if security:
        raise Unmodelled(f"{what} with security attributes")
    if template:
        raise Unmodelled(f"{what} with a template file")
    full = m.files.absolute(path)
    m.file_opens.append(FileOpen(full, share))
    if share & ~FILE_SHARE_ALL:
        return fail(m, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE)
    if m.faults.fails("CreateFile", path):
        return fail(m, ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE)  # another program holds it exclusively
    if not path:
        return fail(m, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE)
    if any(c in path for c in "*?"):
        return fail(m, ERROR_INVALID_NAME, INVALID_HANDLE_VALUE)
    if path.endswith(("\\", "/")):
        raise Unmodelled(f"{what}: a name ending in a separator")
    try:
        host = m.host_path(path)
    except PathError:
        return fail(m, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE)
    if os.path.isdir(host):
        return fail(m, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE)  # a folder needs FILE_FLAG_BACKUP_SEMANTICS
    if not os.path.exists(host):
        return fail(m, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE)
    # Every handle reads: each must let the others read.
    others = _handles_on(m, path)
    if others and (not share & FILE_SHARE_READ or any(not f.share & FILE_SHARE_READ for f in others)):
        return fail(m, ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE)
    handle = m.new_handle()
    m.file_handles[handle] = FileHandle(full, open(host, "rb", buffering=0), share,
                                        overlapped=bool(flags & FILE_FLAG_OVERLAPPED))
    m.set_error(ERROR_SUCCESS)
    return handle


@kernel32(7)
def CreateFileA(m, path, access, share, security, disposition, flags, template):
    return _create_file(m, m.astr(path), access, share, security, disposition, flags, template)


@kernel32(7)
def CreateFileW(m, path, access, share, security, disposition, flags, template):
    return _create_file(m, m.wstr_as_8bit(path), access, share, security, disposition, flags, template)


def _file_handle(m, handle, what):
    f = m.file_handles.get(handle)
    if f is None:
        raise DllFault(f"{what}({handle:#x}): not an open file handle")
    return f


def _read_time_ns(m, count):
    """How long the folder takes to deliver count bytes."""
    return 0 if not m.read_rate or not count else int(count / m.read_rate * 10**9)


def _take(m, f, wanted, offset=None):
    """What one read of the file delivers now: at most what was asked, at most
    the folder's most per read."""
    if offset is not None:
        f.file.seek(offset)
    data = f.file.read(wanted if m.most_per_read is None else min(wanted, m.most_per_read))
    m.io_log.append(("read", len(data)))
    return data


def _injected_read_failure(m, f, buf, wanted):
    """An injected failure: the read puts half of what it would have
    delivered into the buffer and fails, and so does every later read of the
    handle."""
    data = f.file.read(wanted)[:wanted // 2]
    m.proc.write(buf, data)
    f.fail_reads = True
    return fail(m, ERROR_IO_DEVICE)


def _complete(m, pending, status, data):
    """The system completes an overlapped read: the bytes into the buffer,
    the status and count into the OVERLAPPED record, the event set."""
    del m.pending_reads[pending.overlapped]
    if data and not m.proc.dll_may_write(pending.buf, len(data)):
        raise DllFault(f"an overlapped read completed into {pending.buf:#x}, which the DLL no longer owns "
                       f"({m.proc.describe(pending.buf)})")
    m.proc.write(pending.buf, data)
    m.proc.write(pending.overlapped, struct.pack("<II", status, len(data)))
    if pending.event:
        m.objects[pending.event]["signaled"] = True


@kernel32(5)
def ReadFile(m, handle, buf, wanted, read_out, overlapped):
    f = _file_handle(m, handle, "ReadFile")
    if overlapped and not f.overlapped:
        raise Unmodelled("ReadFile with an OVERLAPPED record on a handle opened without FILE_FLAG_OVERLAPPED")
    if f.overlapped and not overlapped:
        raise DllFault("ReadFile without an OVERLAPPED record on a handle opened with FILE_FLAG_OVERLAPPED")
    if not overlapped and read_out == 0:
        raise DllFault("ReadFile without a place for the count read (it may be NULL only for an overlapped read)")
    if read_out:
        m.proc.write_u32(read_out, 0)
    if wanted and not m.proc.dll_may_write(buf, wanted):
        raise DllFault(f"ReadFile into {wanted} bytes at {buf:#x}, which the DLL does not own "
                       f"({m.proc.describe(buf)})")
    if f.fail_reads:
        return fail(m, ERROR_IO_DEVICE)
    if m.faults.fails("ReadFile", f.path):
        if overlapped:
            offset_low, offset_high = struct.unpack("<II", m.proc.read(overlapped + 8, 8))
            f.file.seek(offset_low | offset_high << 32)
        return _injected_read_failure(m, f, buf, wanted)
    if not overlapped:
        data = _take(m, f, wanted)
        m.clock_ns += _read_time_ns(m, len(data))  # the system returns when every byte has come
        m.proc.write(buf, data)
        m.proc.write_u32(read_out, len(data))
        _after_read(m, f)
        return 1
    if overlapped in m.pending_reads:
        raise DllFault(f"ReadFile with the OVERLAPPED record at {overlapped:#x}, which a read still pending uses")
    offset_low, offset_high, event = struct.unpack("<III", m.proc.read(overlapped + 8, 12))
    if event:
        _event(m, event, "ReadFile's OVERLAPPED event")["signaled"] = False  # reset as the read begins
    data = _take(m, f, wanted, offset_low | offset_high << 32)
    pending = PendingRead(handle, overlapped, event, buf, data, m.clock_ns + _read_time_ns(m, len(data)))
    m.pending_reads[overlapped] = pending
    m.proc.write(overlapped, struct.pack("<II", STATUS_PENDING, 0))
    _after_read(m, f)
    if not data:
        _complete(m, pending, STATUS_END_OF_FILE, b"")
        return fail(m, ERROR_HANDLE_EOF)
    if pending.completes_ns == m.clock_ns or not m.reads_cancellable:
        # From the cache, or a folder whose reads the system cannot
        # interrupt: the read returns when every byte has come.
        m.clock_ns = pending.completes_ns
        _complete(m, pending, STATUS_SUCCESS, data)
        m.set_error(ERROR_SUCCESS)
        return 1
    return fail(m, ERROR_IO_PENDING)


def _after_read(m, f):
    hook, m.after_read = m.after_read, None
    if hook is not None:
        hook(f)


@kernel32(4)
def GetOverlappedResult(m, handle, overlapped, count_out, wait):
    _file_handle(m, handle, "GetOverlappedResult")
    pending = m.pending_reads.get(overlapped)
    if pending is not None:
        if pending.handle != handle:
            raise DllFault(f"GetOverlappedResult({handle:#x}) for a read of another handle")
        if not wait:
            return fail(m, ERROR_IO_INCOMPLETE)
        m.clock_ns = max(m.clock_ns, pending.completes_ns)
        _complete(m, pending, STATUS_SUCCESS, pending.data)
    status, count = struct.unpack("<II", m.proc.read(overlapped, 8))
    m.proc.write_u32(count_out, count)
    if status == STATUS_SUCCESS:
        m.set_error(ERROR_SUCCESS)
        return 1
    if status == STATUS_END_OF_FILE:
        return fail(m, ERROR_HANDLE_EOF)
    if status == STATUS_CANCELLED:
        return fail(m, ERROR_OPERATION_ABORTED)
    raise DllFault(f"GetOverlappedResult on an OVERLAPPED record no read has used (status {status:#x})")


@kernel32(1)
def CancelIo(m, handle):
    """Cancels every read this thread has pending on the handle (the model
    runs one thread at a time, so every pending read is this thread's)."""
    _file_handle(m, handle, "CancelIo")
    m.cancels += 1
    for pending in [p for p in m.pending_reads.values() if p.handle == handle]:
        _complete(m, pending, STATUS_CANCELLED, b"")
    m.set_error(ERROR_SUCCESS)
    return 1


def _filetime(ns):
    return ns // 100 + _FILETIME_1970


@kernel32(1)
def GetSystemTimeAsFileTime(m, out):
    if not m.proc.dll_may_write(out, 8):
        raise DllFault(f"GetSystemTimeAsFileTime into {out:#x}, which the DLL does not own ({m.proc.describe(out)})")
    m.proc.write(out, struct.pack("<Q", _filetime(m.clock_ns)))


@kernel32(0)
def GetTickCount(m):
    return m.ticks()


@kernel32(2)
def GetFileInformationByHandle(m, handle, info):
    f = _file_handle(m, handle, "GetFileInformationByHandle")
    if m.faults.fails("GetFileInformationByHandle", f.path):
        return fail(m, ERROR_IO_DEVICE)
    st = os.fstat(f.file.fileno())
    # The host keeps no creation time: its status-change time stands in.
    m.proc.write(info, struct.pack("<IQQQIIIIII", FILE_ATTRIBUTE_ARCHIVE, _filetime(st.st_ctime_ns),
                                   _filetime(st.st_atime_ns), _filetime(st.st_mtime_ns), _VOLUME_SERIAL,
                                   st.st_size >> 32, st.st_size & 0xFFFFFFFF, st.st_nlink,
                                   (st.st_ino >> 32) & 0xFFFFFFFF, st.st_ino & 0xFFFFFFFF))
    return 1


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
    hook, m.after_profile_read = m.after_profile_read, None
    if hook is not None:
        hook()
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
    result = _profile_lookup(m, m.optional_wstr_as_8bit(section), m.optional_wstr_as_8bit(key),
                             m.optional_wstr_as_8bit(default), m.optional_wstr_as_8bit(file))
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
    return _profile_int(m, m.optional_astr(section), m.optional_astr(key), s32(default), m.optional_astr(file))


@kernel32(4)
def GetPrivateProfileIntW(m, section, key, default, file):
    return _profile_int(m, m.optional_wstr_as_8bit(section), m.optional_wstr_as_8bit(key), s32(default),
                        m.optional_wstr_as_8bit(file))


def _profile_write(m, section, key, value, file):
    if m.faults.fails("WritePrivateProfileString", f"{key}={value}"):
        return fail(m, ERROR_ACCESS_DENIED)
    if section is None:
        return 1  # flushes the (absent) cache
    path = m.files.profile_path(file if file is not None else "win.ini")
    try:
        host = m.host_path(path)
    except PathError:
        return fail(m, ERROR_PATH_NOT_FOUND)
    if os.path.isdir(host):
        return fail(m, ERROR_ACCESS_DENIED)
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
    return _profile_write(m, m.optional_wstr_as_8bit(section), m.optional_wstr_as_8bit(key),
                          m.optional_wstr_as_8bit(value), m.optional_wstr_as_8bit(file))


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
    srclen = s32(srclen)
    if srclen == 0 or src == 0 or s32(dstlen) < 0:
        return fail(m, ERROR_INVALID_PARAMETER)
    data = m.proc.cstr(src) + b"\0" if srclen == -1 else m.proc.read(src, srclen)
    if cp == CP_UTF8:
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            if flags & MB_ERR_INVALID_CHARS:
                return fail(m, ERROR_NO_UNICODE_TRANSLATION)
            text = data.decode("utf-8", "replace")
    else:
        text = codepage.decode(data)
    out = text.encode("utf-16-le", "surrogatepass")
    if dstlen == 0:
        return len(out) // 2
    if len(out) // 2 > dstlen:
        m.proc.write(dst, out[:2 * dstlen])
        return fail(m, ERROR_INSUFFICIENT_BUFFER)
    m.proc.write(dst, out)
    return len(out) // 2


@kernel32(8)
def WideCharToMultiByte(m, cp, flags, src, srclen, dst, dstlen, default_char, used_default):
    cp = _code_page(cp)
    srclen = s32(srclen)
    if srclen == 0 or src == 0 or s32(dstlen) < 0:
        return fail(m, ERROR_INVALID_PARAMETER)
    if srclen == -1:
        raw = m.proc.wstr(src).encode("utf-16-le", "surrogatepass") + b"\0\0"
    else:
        raw = m.proc.read(src, 2 * srclen)
    text = raw.decode("utf-16-le", "surrogatepass")
    if cp == CP_UTF8:
        # UTF-8 takes no default character and no best-fit flag.
        if flags & ~WC_ERR_INVALID_CHARS or default_char or used_default:
            return fail(m, ERROR_INVALID_PARAMETER)
        try:
            out = text.encode("utf-8")
        except UnicodeEncodeError:
            if flags & WC_ERR_INVALID_CHARS:
                return fail(m, ERROR_NO_UNICODE_TRANSLATION)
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
        return fail(m, ERROR_INSUFFICIENT_BUFFER)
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
        return fail(m, ERROR_BAD_LENGTH)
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
        return fail(m, ERROR_NOACCESS)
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
        return fail(m, ERROR_INVALID_PARAMETER)
    if m.faults.fails("GlobalAlloc"):
        return fail(m, ERROR_NOT_ENOUGH_MEMORY)
    block = m.proc.globals.allocate(flags, size)
    if block is None:
        return fail(m, ERROR_NOT_ENOUGH_MEMORY)
    m.proc.system_write(block.addr, bytes(size) if flags & GMEM_ZEROINIT else b"\xcd" * size)
    return block.handle


@kernel32(1)
def GlobalLock(m, handle):
    m.note("GlobalLock")
    block = m.proc.globals.get(handle, "GlobalLock")
    if m.faults.fails("GlobalLock"):
        return fail(m, ERROR_DISCARDED)
    block.locks += 1
    return block.addr


@kernel32(1)
def GlobalUnlock(m, handle):
    m.note("GlobalUnlock")
    block = m.proc.globals.get(handle, "GlobalUnlock")
    if m.faults.fails("GlobalUnlock"):
        block.unlock_refused = True
        return fail(m, ERROR_INVALID_HANDLE)
    if block.locks == 0:
        return fail(m, ERROR_NOT_LOCKED)
    block.locks -= 1
    if block.locks == 0:
        return fail(m, ERROR_SUCCESS)
    return 1


@kernel32(1)
def GlobalFree(m, handle):
    m.note("GlobalFree")
    if handle == 0:
        return 0
    block = m.proc.globals.get(handle, "GlobalFree")
    if m.faults.fails("GlobalFree"):
        block.free_refused = True
        return fail(m, ERROR_INVALID_HANDLE, handle)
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
    initial, maximum = s32(initial), s32(maximum)
    if maximum <= 0 or not 0 <= initial <= maximum:
        return fail(m, ERROR_INVALID_PARAMETER)
    handle = m.new_handle()
    m.objects[handle] = {"count": initial, "max": maximum}
    return handle


@kernel32(4)
def CreateEventW(m, attributes, manual_reset, initial, name):
    if name:
        raise Unmodelled("named events")
    if attributes:
        raise Unmodelled("events with security attributes")
    if m.faults.fails("CreateEvent"):
        return fail(m, ERROR_NOT_ENOUGH_MEMORY)
    handle = m.new_handle()
    m.objects[handle] = {"event": True, "manual": bool(manual_reset), "signaled": bool(initial)}
    m.set_error(ERROR_SUCCESS)
    return handle


def _event(m, handle, what):
    obj = m.objects.get(handle)
    if obj is None or not obj.get("event"):
        raise DllFault(f"{what} {handle:#x} is not an event")
    return obj


@kernel32(3)
def ReleaseSemaphore(m, handle, count, previous):
    sem = m.objects.get(handle)
    if sem is None:
        raise DllFault(f"ReleaseSemaphore({handle:#x}): not a semaphore handle")
    if s32(count) <= 0 or sem["count"] + count > sem["max"]:
        return fail(m, ERROR_TOO_MANY_POSTS if s32(count) > 0 else ERROR_INVALID_PARAMETER)
    if previous:
        m.proc.write_u32(previous, sem["count"])
    sem["count"] += count
    return 1


@kernel32(2)
def WaitForSingleObject(m, handle, ms):
    obj = m.objects.get(handle)
    if obj is None:
        raise DllFault(f"WaitForSingleObject({handle:#x}): not a handle of this process")
    if obj.get("event"):
        return _wait_for_event(m, handle, obj, ms)
    if obj["count"] > 0:
        obj["count"] -= 1
        return WAIT_OBJECT_0
    if ms == INFINITE:
        raise DllFault(f"WaitForSingleObject({handle:#x}, INFINITE) would wait for ever: "
                       "nothing else runs to release the semaphore")
    return WAIT_TIMEOUT


def _wait_for_event(m, handle, event, ms):
    """An event is set by the read that names it completing: the wait moves
    the clock to that moment, or on by the whole wait when it comes later."""
    if not event["signaled"]:
        pending = next((p for p in m.pending_reads.values() if p.event == handle), None)
        if pending is None and ms == INFINITE:
            raise DllFault(f"WaitForSingleObject({handle:#x}, INFINITE) would wait for ever: nothing sets the event")
        if pending is None or (ms != INFINITE and pending.completes_ns > m.clock_ns + ms * 10**6):
            m.clock_ns += ms * 10**6
            return WAIT_TIMEOUT
        m.clock_ns = max(m.clock_ns, pending.completes_ns)
        _complete(m, pending, STATUS_SUCCESS, pending.data)
    if not event["manual"]:
        event["signaled"] = False
    return WAIT_OBJECT_0


@kernel32(1)
def CloseHandle(m, handle):
    if handle in m.objects:
        del m.objects[handle]
    elif handle in m.file_handles:
        if any(p.handle == handle for p in m.pending_reads.values()):
            raise DllFault(f"CloseHandle({handle:#x}) with a read pending: its buffer may still be written")
        m.file_handles.pop(handle).file.close()
    else:
        raise DllFault(f"CloseHandle({handle:#x}): not a handle of this process")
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
        return fail(m, ERROR_INVALID_PARAMETER)
    m.tls_used.discard(index)
    return 1


@kernel32(1)
def TlsGetValue(m, index):
    if index >= 64:
        return fail(m, ERROR_INVALID_PARAMETER)
    m.set_error(ERROR_SUCCESS)
    return m.proc.u32(m.proc.current.teb + _TLS_SLOTS + 4 * index)


@kernel32(2)
def TlsSetValue(m, index, value):
    if index >= 64:
        return fail(m, ERROR_INVALID_PARAMETER)
    m.proc.system_write(m.proc.current.teb + _TLS_SLOTS + 4 * index, struct.pack("<I", value))
    return 1
