#!/usr/bin/env python3
"""Soak of the receiving side (reception_host) under hostile load, on 127.0.0.1.

While slow senders hold connections on both ports (a byte a second on the record port, heads that
stall on the stream port) and a flood of hostile connections runs (junk, malformed notices, heads
cut off, announced lengths over the bound), a sequential sender delivers real notice + stream
pairs. Reported: the latency of each pair (notice sent to reply read, and to filed), messages
lost, misfiled or kept aside, and resident memory against idle.

A stream that dies after a whole head uses up the oldest waiting notice (so that one broken stream
cannot shift every later message onto the wrong notice). A hostile whole head that lands between a
real notice and its stream therefore takes that notice, and the real sound then arrives with none:
it is kept aside in calls/unfiled/ and logged, not lost. Such pairs are counted as "kept aside".

Usage: soak.py <reception_host> [--slow 200] [--flood 10000] [--pairs 40] [--bytes 3000]
"""
import argparse
import asyncio
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nirvo_wire as wire  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Host:
    def __init__(self, program, folder, record_port, stream_port):
        self.proc = subprocess.Popen([program, folder, str(record_port), str(stream_port)],
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.filed = {}  # number -> time filed
        self.ready = asyncio.get_event_loop().create_future()

    async def read_lines(self):
        loop = asyncio.get_event_loop()
        while True:
            line = await loop.run_in_executor(None, self.proc.stdout.readline)
            if not line:
                return
            parts = line.split()
            if parts[:1] == ["ready"] and not self.ready.done():
                self.ready.set_result(True)
            elif parts[:1] == ["filed"] and parts[2] == "1":
                self.filed[int(parts[1])] = time.monotonic()


async def hold_slow_record_sender(port, stop):
    """One byte of a header a second, forever; reconnects when dropped."""
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            header = wire.notice(0)[:8]
            for i in range(100000):
                if stop.is_set():
                    break
                writer.write(header[i % 8:i % 8 + 1])
                await writer.drain()
                await asyncio.sleep(1.0)
                if reader.at_eof():
                    break
            writer.close()
        except (ConnectionError, OSError):
            await asyncio.sleep(0.2)


async def hold_stalled_stream(port, stop):
    """Half a head, then silence; reconnects when dropped."""
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            writer.write(b"00")
            await writer.drain()
            await reader.read(100)  # returns when the receiver lets go
            writer.close()
        except (ConnectionError, OSError):
            await asyncio.sleep(0.2)


HOSTILE = [
    lambda: ("r", os.urandom(random.randint(1, 200))),
    lambda: ("r", wire.notice(9)[:random.randint(8, 67)]),  # cut inside the notice
    lambda: ("r", bytes([1, 0]) + (1190).to_bytes(2, "little") +
             random.randint(16, 67).to_bytes(4, "little") + bytes(60)),  # notice too short
    lambda: ("r", bytes([140, 0, 0, 0]) + (272).to_bytes(4, "little")),  # head, then close
    lambda: ("s", b"00x1"),
    lambda: ("s", b"0000" + b"9999999999" + os.urandom(100)),
    lambda: ("s", b"0003ab"),
]


async def flood(count, ports, stop, concurrency=40):
    sent = 0
    refused = 0
    sem = asyncio.Semaphore(concurrency)

    async def one():
        nonlocal refused
        kind, data = random.choice(HOSTILE)()
        try:
            reader, writer = await asyncio.open_connection(
                "127.0.0.1", ports["records" if kind == "r" else "streams"])
            writer.write(data)
            await writer.drain()
            writer.close()
        except (ConnectionError, OSError):
            refused += 1
        finally:
            sem.release()

    tasks = []
    while sent < count and not stop.is_set():
        await sem.acquire()
        tasks.append(asyncio.create_task(one()))
        sent += 1
    await asyncio.gather(*tasks, return_exceptions=True)
    return sent, refused


async def send_pair(ports, number, data):
    """Notice, then its stream; returns (seconds to the reply, reply)."""
    start = time.monotonic()
    stage = "connecting to the record port"
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", ports["records"])
        writer.write(wire.notice(number, "0%d" % (number % 10), "55%05d" % number))
        await writer.drain()
        stage = "waiting for the record port to close after the notice"
        await asyncio.wait_for(reader.read(100), 10)  # the receiver closes once it has the notice
        writer.close()
        notice_done = time.monotonic()
        stage = "connecting to the stream port"
        reader, writer = await asyncio.open_connection("127.0.0.1", ports["streams"])
        writer.write(wire.stream(data))
        await writer.drain()
        stage = "waiting for the stream's reply"
        reply = await asyncio.wait_for(reader.readexactly(16), 20)
        writer.close()
    except (asyncio.TimeoutError, ConnectionError, OSError, asyncio.IncompleteReadError) as e:
        raise ConnectionError(f"{stage}: {e!r} after {time.monotonic() - start:.3f} s") from e
    return time.monotonic() - start, start, reply, notice_done - start


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--slow", type=int, default=200)
    ap.add_argument("--flood", type=int, default=10000)
    ap.add_argument("--pairs", type=int, default=40)
    ap.add_argument("--bytes", type=int, default=3000)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()

    folder = tempfile.mkdtemp(prefix="nirvo-soak-")
    ports = {"records": free_port(), "streams": free_port()}
    host = Host(args.program, folder, ports["records"], ports["streams"])
    lines = asyncio.create_task(host.read_lines())
    await asyncio.wait_for(host.ready, 30)
    await asyncio.sleep(1.0)
    idle = rss_kb(host.proc.pid)

    stop = asyncio.Event()
    holders = [asyncio.create_task(hold_slow_record_sender(ports["records"], stop))
               for _ in range(args.slow)]
    holders += [asyncio.create_task(hold_stalled_stream(ports["streams"], stop))
                for _ in range(args.slow)]
    await asyncio.sleep(3.0)  # let the slow ones take their places
    flooding = asyncio.create_task(flood(args.flood, ports, stop))

    peak = idle
    sent_data = {}
    replies, filed_after, bad_replies = [], [], 0
    first = 1000
    for i in range(args.pairs):
        number = first + i
        data = os.urandom(args.bytes)
        sent_data[number] = data
        try:
            seconds, started, reply, notice_seconds = await send_pair(ports, number, data)
        except (asyncio.TimeoutError, ConnectionError, OSError, asyncio.IncompleteReadError) as e:
            print(f"pair {number}: failed: {e!r}")
            bad_replies += 1
            continue
        bad_replies += reply != wire.REPLY
        replies.append(seconds)
        deadline = time.monotonic() + 30
        while number not in host.filed and time.monotonic() < deadline:
            await asyncio.sleep(0.01)
        if number in host.filed:
            filed_after.append(host.filed[number] - started)
        print(f"pair {number}: reply after {seconds:.3f} s (notice taken after "
              f"{notice_seconds:.3f} s), filed after "
              f"{host.filed[number] - started if number in host.filed else float('nan'):.3f} s",
              flush=True)
        peak = max(peak, rss_kb(host.proc.pid))
    sent, refused = await flooding
    peak = max(peak, rss_kb(host.proc.pid))
    stop.set()
    for h in holders:
        h.cancel()
    await asyncio.gather(*holders, return_exceptions=True)

    inbox = os.path.join(folder, "calls", "inbox")
    unfiled = os.path.join(folder, "calls", "unfiled")
    aside = set()
    if os.path.isdir(unfiled):
        for name in os.listdir(unfiled):
            with open(os.path.join(unfiled, name), "rb") as f:
                aside.add(f.read())
    misfiled = lost = kept_aside = 0
    for i in range(args.pairs):
        number = first + i
        info = os.path.join(inbox, "%08d.cxn" % number)
        wav = os.path.join(inbox, "%08d.wav" % number)
        if not (os.path.exists(info) and os.path.exists(wav)):
            if sent_data.get(number) in aside:
                kept_aside += 1
            else:
                lost += 1
            continue
        n, area, local, _ = wire.read_info(info)
        if n != number or local != "55%05d" % number or \
                os.path.getsize(wav) != 44 + 4 * args.bytes:
            misfiled += 1
    host.proc.kill()
    host.proc.wait()
    lines.cancel()

    def stats(xs):
        if not xs:
            return "none"
        xs = sorted(xs)
        return "median %.3f s, p95 %.3f s, max %.3f s" % (
            xs[len(xs) // 2], xs[int(len(xs) * 0.95) - 1 if len(xs) > 1 else 0], xs[-1])

    print(f"slow senders: {args.slow} per port; flood: {sent} connections "
          f"({refused} refused at connect)")
    print(f"pairs: {args.pairs}; replies: {stats(replies)}; filed: {stats(filed_after)}")
    print(f"lost: {lost}; misfiled: {misfiled}; kept aside without their notice: {kept_aside}; "
          f"bad or missing replies: {bad_replies}")
    print(f"resident memory: idle {idle} kB, peak {peak} kB ({peak / max(idle, 1):.2f}x)")
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    else:
        print(f"data folder kept: {folder}")
    ok = lost == 0 and misfiled == 0 and kept_aside == 0 and bad_replies == 0 and replies and \
        max(filed_after or [99]) < 2.0 and peak <= 2 * idle
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
