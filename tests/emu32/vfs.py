"""Windows paths onto a host folder.

The host folder holds one sub-folder per drive letter ("C" for C:\\), so a
case's files are ordinary host files that the case can prepare and inspect.
Names are matched without regard to letter case, as on NTFS; a new entry
is created with the case the caller wrote.
"""

import os
import time


class PathError(Exception):
    """The path names no entry. `folder_missing` tells ERROR_PATH_NOT_FOUND
    (a folder on the way is missing) from ERROR_FILE_NOT_FOUND."""

    def __init__(self, path, folder_missing):
        super().__init__(path)
        self.folder_missing = folder_missing


class WindowsFiles:
    def __init__(self, root, current_dir="C:\\sim", windows_dir="C:\\WINDOWS"):
        self.root = root
        self.created = {}  # host path -> creation time (ns), which the host does not keep
        self.current_dir = current_dir
        self.windows_dir = windows_dir
        os.makedirs(self.host_path(windows_dir, create_folders=True), exist_ok=True)
        os.makedirs(self.host_path(current_dir, create_folders=True), exist_ok=True)

    # -- path arithmetic on the Windows side ---------------------------------

    def absolute(self, path):
        """The full Windows path: drive-relative and relative paths are taken
        from the current directory; "." and ".." are folded."""
        p = path.replace("/", "\\")
        if len(p) >= 2 and p[1] == ":":
            drive, rest = p[0].upper(), p[2:]
            if not rest.startswith("\\"):
                rest = self.current_dir[2:].rstrip("\\") + "\\" + rest
        elif p.startswith("\\"):
            drive, rest = self.current_dir[0].upper(), p
        else:
            drive, rest = self.current_dir[0].upper(), self.current_dir[2:].rstrip("\\") + "\\" + p
        parts = []
        for part in rest.split("\\"):
            if part in ("", "."):
                continue
            if part == "..":
                if parts:
                    parts.pop()
                continue
            # Windows drops trailing dots and blanks of each name.
            parts.append(part.rstrip(". ") or part)
        return drive + ":\\" + "\\".join(parts)

    def profile_path(self, name):
        """Where the profile functions put a file: a name without any folder
        part lives in the Windows folder, anything else is an ordinary path."""
        if "\\" not in name and "/" not in name and ":" not in name:
            return self.windows_dir + "\\" + name
        return self.absolute(name)

    # -- onto the host folder -------------------------------------------------

    def host_path(self, path, create_folders=False):
        """The host path of a Windows path. Each existing component is found
        without regard to case; a missing last component keeps the caller's
        spelling. A missing folder raises PathError unless create_folders."""
        full = self.absolute(path)
        drive, rest = full[0], full[3:]
        host = os.path.join(self.root, drive)
        if create_folders:
            os.makedirs(host, exist_ok=True)
        parts = [p for p in rest.split("\\") if p]
        for i, part in enumerate(parts):
            last = i == len(parts) - 1
            match = self._find(host, part)
            if match is None:
                if not last:
                    if not create_folders:
                        raise PathError(path, folder_missing=True)
                    match = part
                    os.makedirs(os.path.join(host, match), exist_ok=True)
                else:
                    match = part
            host = os.path.join(host, match)
            if not last and not os.path.isdir(host):
                raise PathError(path, folder_missing=True)
        return host

    @staticmethod
    def _find(folder, name):
        if os.path.lexists(os.path.join(folder, name)):
            return name
        try:
            entries = os.listdir(folder)
        except OSError:
            return None
        low = name.lower()
        for e in entries:
            if e.lower() == low:
                return e
        return None

    def exists(self, path):
        try:
            return os.path.exists(self.host_path(path))
        except PathError:
            return False

    # -- for the cases ----------------------------------------------------------

    def creation_ns(self, host):
        """A file's creation time: when a case made it (writing over a file
        keeps it, as truncating and writing in place does on Windows), else
        its status-change time."""
        return self.created.get(host, os.stat(host).st_ctime_ns)

    def set_created(self, path, ns):
        self.created[self.host_path(path)] = ns

    def write(self, path, data):
        host = self.host_path(path, create_folders=True)
        if not os.path.exists(host):
            self.created[host] = time.time_ns()
        with open(host, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))

    def read(self, path):
        """The bytes of a file, or None when it does not exist."""
        try:
            with open(self.host_path(path), "rb") as f:
                return f.read()
        except (PathError, FileNotFoundError, IsADirectoryError):
            return None

    def remove(self, path):
        try:
            host = self.host_path(path)
            os.remove(host)
            self.created.pop(host, None)
        except (PathError, FileNotFoundError):
            pass

    def mkdir(self, path):
        os.makedirs(self.host_path(path, create_folders=True), exist_ok=True)
