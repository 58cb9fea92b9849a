#!/usr/bin/env python3
"""Prints the target and the working folder of a Windows shortcut (.lnk), a line each, as
Explorer starts it: the local path of its link information and its working-folder string."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
STRINGS = ("name", "relative path", "working folder", "arguments", "icon location")


def c_string(data, offset, unicode):
    if unicode:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    return data[offset:data.index(b"\0", offset)].decode("cp1252")


def read(path):
    data = open(path, "rb").read()
    header_size, flags = struct.unpack_from("<I16xI", data, 0)
    if header_size != 0x4C:
        raise SystemExit(f"{path}: not a shortcut")
    offset = header_size
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if not flags & HAS_LINK_INFO:
        raise SystemExit(f"{path}: no link information")
    info = offset
    size, info_header, info_flags, _, local_base, _, suffix = struct.unpack_from("<7I", data, info)
    if not info_flags & 1:
        raise SystemExit(f"{path}: the target is not on a local volume")
    if info_header >= 0x24:
        local_unicode, suffix_unicode = struct.unpack_from("<2I", data, info + 28)
        target = c_string(data, info + local_unicode, True) + c_string(data, info + suffix_unicode, True)
    else:
        target = c_string(data, info + local_base, False) + c_string(data, info + suffix, False)
    offset = info + size
    strings = {}
    for name, bit in zip(STRINGS, (0x4, 0x8, 0x10, 0x20, 0x40)):
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            width = 2 if flags & IS_UNICODE else 1
            raw = data[offset + 2:offset + 2 + count * width]
            strings[name] = raw.decode("utf-16-le" if width == 2 else "cp1252")
            offset += 2 + count * width
    return target, strings.get("working folder", "")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: shortcut_target.py <file.lnk>")
    for line in read(sys.argv[1]):
        print(line)
