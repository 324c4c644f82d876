#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are the byte strings the unit tests use (golden records, files as the tests write
them, the malformed cases the tests reject), so each fuzzer starts from inputs that already reach
deep into its parser. Run it again after changing a seed; the files are committed.
"""
import shutil
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def counted(text: bytes, capacity: int, length=None) -> bytes:
    body = text[:capacity]
    return bytes([len(body) if length is None else length]) + body + bytes(capacity - len(body))


def phone(area=b"", prefix=b"", local=b"", full=b"") -> bytes:
    return counted(area, 3) + counted(prefix, 3) + counted(local, 7) + counted(full, 16)


def head(rid: int, size: int, check=None) -> bytes:
    if check is None:
        check = ((rid + 13) * (size + 17)) & 0x7FFF
    return struct.pack("<BBHi", rid, 0, check, size) + bytes(8)


def record(rid: int, size: int, body: bytes = b"") -> bytes:
    data = head(rid, size) + body
    return (data + bytes(size))[:size]


def notice(number=42, caller=None, when=45000.5, check=None) -> bytes:
    caller = caller if caller is not None else phone(b"03", b"9", b"1234567")
    return head(1, 68, check) + struct.pack("<i", number) + caller + bytes(3) + \
        struct.pack("<d", when) + b"\xde\xad\xbe\xef"


def records():
    over = counted(b"abc", 3, 255) + counted(b"999", 3, 255) + counted(b"1234567", 7, 255) + \
        counted(b"0123456789abcdef", 16, 255)
    client_up = head(64, 100) + struct.pack("<ii", 5, 77) + phone(b"03", b"", b"1234567") + \
        counted(b"1.29", 6) + phone(b"03", b"", b"7654321") + bytes(3)
    version = record(6, 68, counted(b"1.30ab", 6) + counted(b"http://x/", 40) + b"\x01")
    return {
        "notice": notice(check=0),
        "notice-over-long-lengths": notice(caller=over),
        "client-up": client_up,
        "version": version,
        "text": record(140, 272, counted(b"Hello", 255)),
        "text-over-long": record(140, 272, counted(b"x" * 255, 255, 255)),
        "client-up-response": record(3, 52, b"\x01" + phone(b"04", b"", b"7654321")),
        "register-response": record(2, 88, struct.pack("<iB", 10000, 2)),
        "commercial": record(130, 276, bytes(4) + counted(b"abc", 255)),
        "incoming-call-short": record(7, 49, phone(b"02", b"", b"5556677")),
        "server-up": record(4, 16),
        "empty": b"",
        "one-byte": b"\x07",
    }


def record_framer():
    stream = notice() + record(4, 16) + record(140, 272, counted(b"Hello", 255)) + \
        record(7, 56, phone(b"02", b"", b"5556677")) + record(8, 20)
    return {
        "records-in-pieces-of-1": b"\x00" + stream,
        "records-in-pieces-of-8": b"\x07" + stream,
        "records-in-pieces-of-67": b"\x42" + stream,
        "unknown-id": b"\x10" + head(9, 16),
        "size-below-head": b"\x10" + head(1, 12) + bytes(4),
        "larger-than-type": b"\x20" + head(1, 200) + bytes(192),
        "negative-size": b"\x05" + head(1, -1),
    }


def stream_framing():
    return {
        "alice": b"0005Alice0000000003abc",
        "blank-padded": b"   0       345",
        "bob": b"0003Bob0000012000",
        "bad-digit": b"00x5",
        "minus-in-length": b"0001A00000000-1",
        "longest-length": b"9999" + b"9999999999",
        "tab": b"00\t1",
        "plus": b"+0120000000001",
    }


def vox_convert():
    def settings(kind, flags, src, dst):
        return bytes([kind, flags]) + struct.pack("<HH", src - 1, dst - 1)

    noise = bytes((i * 73 + 41) & 0xFF for i in range(3000))
    return {
        "adpcm-6000-to-8000-16bit": settings(0, 1, 6000, 8000) + noise,
        "adpcm-6000-to-8000-filtered": settings(0, 3, 6000, 8000) + noise,
        "pcm-same-rate": settings(1, 0, 8000, 8000) + noise[:512],
        "alaw-8000-to-11025": settings(2, 1, 8000, 11025) + noise[:1024],
        "mulaw-down-to-4000": settings(3, 3, 8000, 4000) + noise[:700],
        "adpcm-silence": settings(0, 1, 6000, 6000) + bytes(2048),
    }


def info_file():
    first = struct.pack("<i", 0x01020304) + phone(b"03", b"", b"5551234") + \
        struct.pack("<d", 36526.5)
    full = struct.pack("<i", 77) + phone(full=b"0123456789") + struct.pack("<d", 40000.25)
    over = struct.pack("<i", 7) + counted(b"abc", 3, 255) + counted(b"", 3, 200) + \
        counted(b"1234567", 7, 255) + counted(b"0123456789abcdef", 16, 255) + \
        struct.pack("<d", float("nan"))
    return {
        "golden": first,
        "full-number": full,
        "cut-at-25": full[:25],
        "cut-at-44": full[:44],
        "with-garbage-after": full + b"garbage",
        "over-long-lengths-nan-time": over,
        "huge-time": struct.pack("<i", -1) + phone() + struct.pack("<d", 1e300),
        "empty": b"",
    }


def phonebook_entry():
    def entry(first, last, second, mail):
        return counted(first, 32) + counted(last, 32) + counted(second, 16) + counted(mail, 64)

    full = entry(b"Ann", b"Lee", b"555", b"ann@x.org")
    over = bytearray(entry(b"A", b"B", b"C", b"D"))
    over[0] = 200
    return {
        "john": entry(b"John", b"Smith", b"0529876543", b"john@example.com"),
        "ann": full,
        "full-capacity": entry(b"n" * 32, b"n" * 32, b"1234567890123456", b"m" * 64),
        "first-name-only": full[:33],
        "cut-inside-last-name": full[:35],
        "longer-than-entry": full + b"z" * 100,
        "length-byte-too-large": bytes(over),
        "number-like": b"0525551234",
        "number-dots": b"../..",
    }


def folder_tree():
    return {
        "default": b"Calls\r\n\tInbox\r\n\tDeleted Items\r\nPhonebook\r\n",
        "spaces-and-tabs": b"Calls\r\n\tInbox\r\n  Work\r\n \t Old\n\tDeleted Items\r\nPhonebook\r\n",
        "two-levels-down": b"Calls\r\n\t\tInbox\r\n",
        "first-line-indented": b"\tCalls\r\n",
        "deeper": b"Calls\r\n\tInbox\r\n\t\tWork\r\nPhonebook\r\n",
        "latin1": b"Calls\r\n\tInbox\r\n\t\tB\xfcro\r\n",
        "utf8-bom": b"\xef\xbb\xbfCalls\r\n\tInbox\r\n",
        # Found by fuzzing: a first name starting with U+FEFF lost it on the next save.
        "name-starting-with-bom": b"\xef\xbb\xbf\xef\xbb\xbfInbo",
        "empty": b"",
    }


def hive():
    header = b"Windows Registry Editor Version 5.00\n"
    return {
        "saved": header + b"\n[HKEY_LOCAL_MACHINE\\Software\\Nirvo\\Properties]\n"
        b"\"Ring\"=\"RING\"\n\"Notify\"=dword:0000002a\n\"Big\"=dword:ffffffff\n\"Empty\"=\"\"\n"
        b"\n[HKEY_LOCAL_MACHINE\\Software\\Nirvo\\Comport]\n",
        "crlf-any-case": b"Windows Registry Editor Version 5.00\r\n\r\n"
        b"[hkey_local_machine\\SOFTWARE\\Nirvo\\properties]\r\n\"RINGTYPE\"=\"Chime.wav\"\r\n",
        "escapes": header + b"\n[HKEY_LOCAL_MACHINE\\Software\\Nirvo\\Properties]\n"
        b"\"Odd \\\"name\\\" \\\\\"=\"C:\\\\dat\\\\rings \\\"new\\\"\\r\\nline two \\\\\\\" end\\\\\"\n"
        b"@=\"default\"\n; a comment\n",
        "regedit4": b"REGEDIT4\n",
        "value-before-key": header + b"\n\"Ring\"=\"RING\"\n",
        "other-root": header + b"[HKEY_CURRENT_USER\\Software]\n",
        "unclosed-key": header + b"[HKEY_LOCAL_MACHINE\\Software\n",
        "unterminated-text": header + b"[HKEY_LOCAL_MACHINE\\S]\n\"a\"=\"open\n",
        "long-dword": header + b"[HKEY_LOCAL_MACHINE\\S]\n\"a\"=dword:123456789\n",
        "binary-value": header + b"[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex:01,02\n",
        "bom": b"\xef\xbb\xbf" + header + b"[HKEY_LOCAL_MACHINE\\S]\n@=dword:1\n",
    }


def ini():
    seeds = {
        "follow-me": b"[Follow Me]\r\nDialup =  72 \r\nhangup=\"73\"\r\n[ server number ]\n"
        b"Areacode=\nNumber=5550100\n",
        "junk": b"\xef\xbb\xbfstray=before any section\nthis line means nothing\n[Server IP]\n"
        b"; IP1=1\n=no name\nIP1=10\n\x01\x02\xff\xfe junk\nIP1=11\n[broken section\n"
        b"IP2=lost\n[Server IP]\nIP2=20\n",
        "small": b"[s]\nk=v\n",
    }
    shipped = HERE.parent / "data" / "Nirvo.ini"
    if shipped.exists():
        seeds["shipped"] = shipped.read_bytes()
    return seeds


def peer_file():
    debian = b"# comment\nuser \"alice@isp\"\n" \
        b"connect \"/usr/sbin/chat -v -f /etc/chatscripts/provider -T 0123456\"\n" \
        b"/dev/ttyS0\n115200\nnoauth\ndefaultroute\nusepeerdns\n"
    chat = b"ABORT BUSY\nABORT \"NO CARRIER\"\n\"\" ATZW2\nOK ATDT\\T\nCONNECT \"\"\n"
    return {
        "debian-provider": debian + b"\0" + chat + b"\0alice@isp\0s3cret",
        "number-in-chat-file": b"connect '/usr/sbin/chat -v -f /etc/chatscripts/plain'\nttyS1\n"
        b"user bob\n\0ABORT BUSY\n'' 'AT&F&C1&D2'\nOK-AT-OK ATX3\nOK \"ATDT 03 1234567\"\n"
        b"CONNECT ''\n\0bob\0pw with \"quotes\" and \\",
        "inline-chat": b"connect \"chat -v ABORT BUSY '' ATZ OK ATDT*31#5551234 CONNECT ''\"\n"
        b"/dev/modem\n",
        "escaped-quote": b"user \"al\\\"ice\"\n\0\0al\"ice\0#not a comment",
        "quote-never-closed": b"connect \"chat -T 5551234\n/dev/ttyS0\nuser dave\n",
        # Found by fuzzing: an unclosed quote carried a line end into the user name.
        "line-end-in-user-name": b"user \"al\\\"ice \"al\\\"icea#\\\"ice\"\n\0\0al\"\"\n",
        "empty": b"",
    }


TARGETS = {
    "fuzz_records": records,
    "fuzz_record_framer": record_framer,
    "fuzz_stream_framing": stream_framing,
    "fuzz_vox_convert": vox_convert,
    "fuzz_info_file": info_file,
    "fuzz_phonebook_entry": phonebook_entry,
    "fuzz_folder_tree": folder_tree,
    "fuzz_hive": hive,
    "fuzz_ini": ini,
    "fuzz_peer_file": peer_file,
}


def main():
    for target, make in TARGETS.items():
        folder = CORPUS / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data in make().items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
