"""Open files of the emulated C runtime (msvcrt): one per FILE record or
low-level descriptor, over a host file.

Text mode behaves as msvcrt's does: on reading, CR LF becomes LF, a CR not
followed by LF stays, and a Ctrl-Z (0x1A) ends the file; on writing, LF
becomes CR LF. The position (ftell) is the position in the host file.
"""

CTRL_Z = 0x1A


class OpenFile:
    def __init__(self, host_file, path, text, readable, writable, append):
        self.f = host_file
        self.path = path            # the Windows path it was opened with
        self.text = text
        self.readable = readable
        self.writable = writable
        self.append = append
        self.eof = False
        self.error = False
        self.closed = False
        self.fail_reads = False     # an injected read error is sticky
        self.unget = None

    def read(self, n):
        """Up to n bytes as the program sees them."""
        if n <= 0 or self.eof or self.error:
            return b""
        out = bytearray()
        if self.unget is not None:
            out.append(self.unget)
            self.unget = None
        if not self.text:
            out += self.f.read(n - len(out))
        else:
            while len(out) < n:
                raw = self.f.read(n - len(out))
                if not raw:
                    break
                z = raw.find(bytes([CTRL_Z]))
                if z >= 0:
                    self.f.seek(z - len(raw), 1)  # stays on the Ctrl-Z, as msvcrt does
                    raw = raw[:z]
                    out += self._translate(raw)
                    self.eof = True
                    return bytes(out)
                out += self._translate(raw)
        if len(out) < n:
            self.eof = True
        return bytes(out)

    def _translate(self, raw):
        data = raw.replace(b"\r\n", b"\n")
        if data.endswith(b"\r"):
            nxt = self.f.read(1)
            if nxt == b"\n":
                data = data[:-1] + b"\n"
            elif nxt:
                self.f.seek(-1, 1)
        return data

    def write(self, data):
        if self.append:
            self.f.seek(0, 2)
        if self.text:
            data = data.replace(b"\n", b"\r\n")
        self.f.write(data)

    def tell(self):
        return self.f.tell() - (1 if self.unget is not None else 0)

    def seek(self, offset, whence):
        self.unget = None
        self.f.seek(offset, whence)
        self.eof = False

    def close(self):
        self.closed = True
        self.f.close()


def parse_mode(mode):
    """(host open mode, text, readable, writable, append) of an fopen mode,
    or None for one msvcrt rejects."""
    if not mode or mode[0] not in "rwa":
        return None
    plus = "+" in mode[1:]
    text = "b" not in mode[1:]
    kind = mode[0]
    host = {"r": "r+b" if plus else "rb", "w": "w+b" if plus else "wb", "a": "a+b" if plus else "ab"}[kind]
    return host, text, kind == "r" or plus, kind != "r" or plus, kind == "a"
