#!/usr/bin/env python3
"""Kill campaign: a sequential sender delivers notice + stream pairs to reception_host (or to the
real program, --nirvo) while the receiver is killed with SIGKILL at random moments and started
again at once. What the sender does:
- resend: waits for the notice's connection to end, then sends the stream; an interrupted pair
  is sent again at once;
- move-on: waits the same way, but goes on with its next message, as a server with a queue of
  its own would, and tries the interrupted one again later (at the back of its queue, a few
  times at most);
- no-wait: sends the notice and, without waiting for that connection's end, the stream; a voice
  port that refuses makes it give up on that sound and move on as move-on does. It learns how
  the notice's connection ended only after the stream's reply.
A pair counts as delivered (acknowledged) once the stream's reply was read and the notice's
connection had ended in order (not reset).

With --nirvo the real program runs from a copy of its program folder, offscreen, in a network
namespace of its own (the ports are its fixed 2711 and 1912), and the sender does not wait for
it to start: every kill and every start is met by the sender as it comes, the program's own
start-up order included.

After the last kill the host is started once more (start-up recovery) and left to settle. Then
every delivered message must be filed (info file with its own caller, wave file of its own
sound, so a swapped sound shows); every message filed at all must carry its own sound; a notice
whose sound never came is set aside (calls/notices-without-sound.txt); nothing half-written may
remain.

Usage: kill_campaign.py <reception_host> <vox2wav> [--messages 400] [--kills 30] [--seed 1]
                        [--sender resend|move-on|no-wait|both|all|a,b...] [--notice-gap 0]
                        [--min-gap 0.05] [--max-gap 0.6] [--nirvo <program folder's nirvo>]
("both" is resend and move-on; "all" adds no-wait.) Ends with 77 when --nirvo is given and no
network namespace can be had.
The filed wave files are compared with vox2wav's conversion of the data each message carried.
"""
import argparse
import collections
import glob
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nirvo_wire as wire  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


REAL_PORTS = (2711, 1912)


def isolate_network():
    """Runs this script again in a network namespace of its own with only loopback up, so the
    program's fixed ports are free whatever else runs here; False when none can be had."""
    if os.environ.get("NIRVO_CAMPAIGN_ISOLATED"):
        return True
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True)
    if probe.returncode != 0 or not shutil.which("ip"):
        return False
    env = dict(os.environ, NIRVO_CAMPAIGN_ISOLATED="1")
    os.execvpe("unshare", ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$@"',
                           "isolated", sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
               env)


class RealProgram:
    """The real program from a copy of its program folder, offscreen; start() does not wait
    for it (the sender meets its start as it comes)."""

    def __init__(self, nirvo, work):
        self.folder = os.path.join(work, "program")
        shutil.copytree(os.path.dirname(os.path.abspath(nirvo)), self.folder, symlinks=True)
        for stale in glob.glob(os.path.join(self.folder, "dat", "calls", "**", "*"),
                               recursive=True):
            if os.path.isfile(stale):
                os.remove(stale)
        home = os.path.join(work, "home")
        dosdevices = os.path.join(home, ".config", "nirvo", "dosdevices")
        os.makedirs(dosdevices)
        # No ring and no announcement (there is no sound device here, and nobody to answer a
        # box), and the key Last_ID is kept in, as an installation has it.
        with open(os.path.join(home, ".config", "nirvo", "registry.reg"), "w") as f:
            f.write("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Nirvo\\Application]\n"
                    "\"Last_ID\"=dword:00000000\n\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Nirvo\\Properties]\n"
                    "\"Ring\"=\"NO\"\n\"Notify\"=dword:00000002\n")
        # Every serial port the first start probes is /dev/null.
        for n in range(1, 17):
            os.symlink("/dev/null", os.path.join(dosdevices, "com%d" % n))
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.args = [os.path.join(self.folder, "nirvo")]
        self.err = open(os.path.join(work, "nirvo.err"), "ab")
        self.lock = threading.Lock()
        self.proc = None
        self.start()

    def data(self):
        return os.path.join(self.folder, "dat")

    def start(self):
        proc = subprocess.Popen(self.args, cwd=self.folder, env=self.env,
                                stdout=subprocess.DEVNULL, stderr=self.err)
        with self.lock:
            self.proc = proc

    def wait_ready(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", REAL_PORTS[1]), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("the program did not start")

    def kill(self):
        with self.lock:
            proc = self.proc
        proc.send_signal(signal.SIGKILL)
        proc.wait()

    def stop(self):
        self.kill()
        self.err.close()


class Host:
    def __init__(self, program, folder, record_port, stream_port):
        self.folder = folder
        self.args = [program, folder, str(record_port), str(stream_port)]
        self.lock = threading.Lock()
        self.proc = None
        self.start()

    def start(self):
        proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, text=True, bufsize=1)
        # Messages finished by start-up recovery are reported before "ready".
        while True:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError("host did not start")
            if line.strip() == "ready":
                break
        def keep(out=proc.stdout, pid=proc.pid):
            with open(os.path.join(self.folder, "host-%d.out" % pid), "w") as f:
                for line in out:
                    f.write(line)
        threading.Thread(target=keep, daemon=True).start()
        with self.lock:
            self.proc = proc

    def data(self):
        return self.folder

    def wait_ready(self):
        pass  # start() waited for "ready"

    def kill(self):
        with self.lock:
            proc = self.proc
        proc.send_signal(signal.SIGKILL)
        proc.wait()

    def stop(self):
        self.kill()


def read_reply(s):
    reply = b""
    while len(reply) < 16:
        chunk = s.recv(16 - len(reply))
        if not chunk:
            break
        reply += chunk
    return reply


def ended_in_order(s):
    """True when the peer closed the connection in order (reads until then); False on a reset."""
    try:
        while s.recv(100):
            pass
        return True
    except OSError:
        return False


def send_pair_no_wait(ports, number, data, timeout=5.0):
    """The notice, then at once the stream, without waiting for the notice's connection to end.
    A stream the voice port refuses is given up; how the notice ended is looked at last."""
    with socket.create_connection(("127.0.0.1", ports[0]), timeout=timeout) as n:
        n.sendall(wire.notice(number, "0%d" % (number % 10), "55%05d" % number))
        with socket.create_connection(("127.0.0.1", ports[1]), timeout=timeout) as s:
            s.sendall(wire.stream(data))
            s.settimeout(timeout)
            reply = read_reply(s)
        n.settimeout(timeout)
        return reply == wire.REPLY and ended_in_order(n)


def send_pair(ports, number, data, notice_gap=0.0, timeout=5.0):
    with socket.create_connection(("127.0.0.1", ports[0]), timeout=timeout) as s:
        s.sendall(wire.notice(number, "0%d" % (number % 10), "55%05d" % number))
        s.settimeout(timeout)
        if not ended_in_order(s):  # the receiver closes once it has kept the notice
            return False
    if notice_gap:
        time.sleep(notice_gap)
    with socket.create_connection(("127.0.0.1", ports[1]), timeout=timeout) as s:
        s.sendall(wire.stream(data))
        s.settimeout(timeout)
        reply = read_reply(s)
    return reply == wire.REPLY


def campaign(args, sender):
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="nirvo-kill-")
    if args.nirvo:
        ports = REAL_PORTS
        host = RealProgram(args.nirvo, work)
    else:
        ports = (free_port(), free_port())
        host = Host(args.program, work, *ports)
    folder = host.data()
    delivered = {}
    attempted = {}
    kills = 0
    done = threading.Event()

    def killer():
        nonlocal kills
        while kills < args.kills and not done.is_set():
            time.sleep(rng.uniform(args.min_gap, args.max_gap))
            if done.is_set():
                break
            host.kill()
            kills += 1
            host.start()

    k = threading.Thread(target=killer)
    k.start()
    start = time.monotonic()
    # (number, data, tries so far), in the sender's order.
    queue = collections.deque((100 + i, os.urandom(500 + i), 0) for i in range(args.messages))
    while queue:
        if not k.is_alive() and kills < args.kills:
            raise RuntimeError("the killer stopped early")
        number, data, tries = queue.popleft()
        attempted[number] = data
        try:
            if sender == "no-wait":
                ok = send_pair_no_wait(ports, number, data)
            else:
                ok = send_pair(ports, number, data, args.notice_gap)
        except OSError:
            ok = False
        if ok:
            delivered[number] = data
            continue
        time.sleep(0.02)
        if sender == "resend":
            queue.appendleft((number, data, tries + 1))
        elif tries + 1 < 5:
            queue.append((number, data, tries + 1))
    done.set()
    k.join()
    # One more start: what the last kill left is finished now.
    host.kill()
    host.start()
    host.wait_ready()
    inbox = os.path.join(folder, "calls", "inbox")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if all(os.path.exists(os.path.join(inbox, "%08d.wav" % n)) for n in delivered):
            break
        time.sleep(0.2)
    time.sleep(0.5)
    host.stop()
    elapsed = time.monotonic() - start

    filed = misfiled = lost = 0
    scratch = tempfile.mkdtemp(prefix="nirvo-kill-check-")
    expected_sound = {}
    for n, data in attempted.items():
        vox = os.path.join(scratch, "m.vox")
        expected = os.path.join(scratch, "m.wav")
        with open(vox, "wb") as f:
            f.write(data)
        subprocess.run([args.vox2wav, vox, expected], check=True, capture_output=True)
        with open(expected, "rb") as f:
            expected_sound[n] = f.read()
    owner = {sound: n for n, sound in expected_sound.items()}
    for name in sorted(os.listdir(inbox)):
        if not name.endswith(".cxn"):
            continue
        num, _, local, _ = wire.read_info(os.path.join(inbox, name))
        wav = os.path.join(inbox, name[:-4] + ".wav")
        sound = b""
        if os.path.exists(wav):
            with open(wav, "rb") as f:
                sound = f.read()
        own = (name == "%08d.cxn" % num and local == "55%05d" % num
               and sound == expected_sound.get(num))
        if own and num in delivered:
            filed += 1
        elif not own:
            misfiled += 1
            print(f"{name}: info says {num}/{local}, sound of message "
                  f"{owner.get(sound, 'unknown')}")
    for n in delivered:
        if not os.path.exists(os.path.join(inbox, "%08d.cxn" % n)):
            lost += 1
            print(f"message {n}: not filed")
    shutil.rmtree(scratch, ignore_errors=True)
    unfiled = glob.glob(os.path.join(folder, "calls", "unfiled", "*"))
    set_aside = 0
    aside_file = os.path.join(folder, "calls", "notices-without-sound.txt")
    if os.path.exists(aside_file):
        with open(aside_file, encoding="utf-8", errors="replace") as f:
            set_aside = sum(1 for line in f if line.strip())
    if isinstance(host, RealProgram) and os.path.getsize(os.path.join(work, "nirvo.err")):
        with open(os.path.join(work, "nirvo.err"), errors="replace") as f:
            print("the program's error output:", f.read()[-2000:])
    debris = (glob.glob(os.path.join(inbox, "*.vox")) +
              glob.glob(os.path.join(folder, "calls", "*.part")) +
              glob.glob(os.path.join(folder, "calls", "*.msg")) +
              # A filed message may have its speech mark beside it (random sounds hold no speech).
              [p for p in glob.glob(os.path.join(inbox, "*"))
               if not p.endswith((".cxn", ".wav", ".nospeech"))])
    print(f"sender {sender} ({'the program' if args.nirvo else 'reception host'}): "
          f"kills: {kills}; messages acknowledged: {len(delivered)} "
          f"of {len(attempted)} in {elapsed:.1f} s")
    print(f"sender {sender}: filed correctly: {filed}; misfiled: {misfiled}; lost: {lost}; "
          f"notices set aside: {set_aside}; streams kept aside: {len(unfiled)}")
    print(f"sender {sender}: debris after the last start: {len(debris)} {debris[:5]}")
    if args.keep:
        print(f"data folder kept: {folder}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return misfiled == 0 and lost == 0 and not debris


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("vox2wav")
    ap.add_argument("--messages", type=int, default=400)
    ap.add_argument("--kills", type=int, default=30)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sender", default="both")
    # The real program (in its built program folder) instead of reception_host.
    ap.add_argument("--nirvo")
    # Seconds between kills, drawn uniformly.
    ap.add_argument("--min-gap", type=float, default=0.05)
    ap.add_argument("--max-gap", type=float, default=0.6)
    # Seconds the sender waits between a notice and its stream: a kill then most often lands
    # there, with a notice kept and its sound not yet on its way.
    ap.add_argument("--notice-gap", type=float, default=0.0)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    named = {"both": ["resend", "move-on"], "all": ["resend", "move-on", "no-wait"]}
    senders = named.get(args.sender, args.sender.split(","))
    for sender in senders:
        if sender not in ("resend", "move-on", "no-wait"):
            ap.error(f"unknown sender {sender}")
    if args.nirvo and not isolate_network():
        print("no network namespace here for the program's fixed ports; skipped")
        return 77
    results = [campaign(args, sender) for sender in senders]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
