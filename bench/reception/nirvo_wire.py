"""The few wire formats the reception scripts speak, written from the protocol description
independently of the program's own record code."""
import struct


def check_word(record_id, size):
    return ((record_id + 13) * (size + 17)) & 0x7FFF


def counted(text, capacity):
    raw = text.encode("ascii")[:capacity]
    return bytes([len(raw)]) + raw + bytes(capacity - len(raw))


def notice(number, area="03", local="5550000", call_time=46000.5):
    head = struct.pack("<BBHi", 1, 0, check_word(1, 68), 68) + bytes(8)
    phone = counted(area, 3) + counted("", 3) + counted(local, 7) + counted("", 16)
    body = struct.pack("<i", number) + phone + bytes(3) + struct.pack("<d", call_time)
    record = head + body
    return record + bytes(68 - len(record))


def stream(data, text=b"SOAK"):
    return b"%04d" % len(text) + text + b"%010d" % len(data) + data


REPLY = b"OK" + b" " * 14


def read_info(path):
    """(number, area, local, call time) of an info file."""
    with open(path, "rb") as f:
        raw = f.read()
    number = struct.unpack_from("<i", raw, 0)[0]
    area = raw[5:5 + raw[4]].decode("ascii", "replace")
    local = raw[13:13 + raw[12]].decode("ascii", "replace")
    call_time = struct.unpack_from("<d", raw, 37)[0]
    return number, area, local, call_time
