"""The private-profile (INI) store as the Win32 profile functions treat a
file's bytes: sections and keys are found without regard to letter case
and with surrounding blanks ignored; values are trimmed and lose one pair
of enclosing quotes when read; a write replaces the key's line in place or
adds it at the end of its section, creating the section at the end of the
file. Lines the store does not touch keep their bytes.

Text is handled as 8-bit bytes in latin-1 str form, never re-encoded.
"""

BLANKS = " \t"


def _norm(name):
    return name.strip(BLANKS).lower()


def _lines(text):
    """Lines without their ends. CR LF and LF both end a line."""
    if not text:
        return []
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    return [l[:-1] if l.endswith("\r") else l for l in lines]


def _section_name(line):
    s = line.strip(BLANKS)
    if s.startswith("[") and "]" in s:
        return s[1:s.index("]")]
    return None


def _key_of(line):
    """(key, value) of a key line, None for other lines."""
    if line.strip(BLANKS).startswith(";") or _section_name(line) is not None:
        return None
    if "=" in line:
        key, value = line.split("=", 1)
        return key, value
    return (line, None) if line.strip(BLANKS) else None


def _sections(lines):
    """Yields (name or None, header index, [line indices of its body])."""
    current, header, body = None, -1, []
    for i, line in enumerate(lines):
        name = _section_name(line)
        if name is not None:
            yield current, header, body
            current, header, body = name, i, []
        else:
            body.append(i)
    yield current, header, body


def _find_section(lines, section):
    want = _norm(section)
    for name, header, body in _sections(lines):
        if name is not None and _norm(name) == want:
            return header, body
    return None


def _unquote(value):
    v = value.strip(BLANKS)
    if len(v) >= 2 and v[0] == v[-1] and v[0] in "\"'":
        return v[1:-1]
    return v


def read_value(text, section, key):
    """The value of section/key, or None when the section or key is missing."""
    found = _find_section(_lines(text), section)
    if found is None:
        return None
    lines = _lines(text)
    want = _norm(key)
    for i in found[1]:
        kv = _key_of(lines[i])
        if kv and _norm(kv[0]) == want:
            return _unquote(kv[1]) if kv[1] is not None else ""
    return None


def section_names(text):
    return [name.strip(BLANKS) for name, _, _ in _sections(_lines(text)) if name is not None]


def key_names(text, section):
    found = _find_section(_lines(text), section)
    if found is None:
        return []
    lines = _lines(text)
    return [kv[0].strip(BLANKS) for kv in (_key_of(lines[i]) for i in found[1]) if kv]


def write_value(text, section, key, value):
    """The file's new text after a write. key None deletes the section,
    value None deletes the key; otherwise the key is added or replaced, the
    section and file created as needed. The key is written as given."""
    lines = _lines(text)
    found = _find_section(lines, section)
    if key is None:
        if found is not None:
            header, body = found
            drop = {header, *body}
            lines = [l for i, l in enumerate(lines) if i not in drop]
    elif found is None:
        if value is not None:
            if lines and lines[-1].strip(BLANKS):
                lines.append("")
            lines += [f"[{section}]", f"{key}={value}"]
    else:
        header, body = found
        want = _norm(key)
        for i in body:
            kv = _key_of(lines[i])
            if kv and _norm(kv[0]) == want:
                if value is None:
                    del lines[i]
                else:
                    lines[i] = f"{key}={value}"
                break
        else:
            if value is not None:
                last = header
                for i in body:
                    if lines[i].strip(BLANKS):
                        last = i
                lines.insert(last + 1, f"{key}={value}")
    return "".join(l + "\r\n" for l in lines)
