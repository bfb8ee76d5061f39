"""The 8-bit system code page of the emulated Windows: 1252.

Windows maps the five bytes that 1252 leaves undefined (0x81, 0x8D, 0x8F,
0x90, 0x9D) to the control characters of the same value, so every byte
converts and converts back.
"""

import unicodedata

ACP = 1252


def decode(data):
    return "".join(_decode_byte(b) for b in data)


def _decode_byte(b):
    try:
        return bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(b)


_ENCODE = {decode(bytes([b])): b for b in range(256)}


def encode(text, best_fit=True, default=b"?"):
    """(bytes, whether the default character was used). With best_fit a
    character 1252 lacks becomes its unaccented base letter where it has
    one (a stand-in for Windows' best-fit table); otherwise, and when there
    is none, the default character."""
    out = bytearray()
    used_default = False
    for ch in text:
        b = _ENCODE.get(ch)
        if b is not None:
            out.append(b)
            continue
        if best_fit:
            base = unicodedata.normalize("NFKD", ch)[:1]
            if base and base != ch and base in _ENCODE:
                out.append(_ENCODE[base])
                continue
        out += default
        used_default = True
    return bytes(out), used_default
