#!/usr/bin/python3
"""The web console's memory with 1,000 doors listed and 10 browsers viewing one of them, beside its
memory with the same doors and no browser, from the same run. The goal: below 16 MB resident.

One real door (the bundled example, its caller on a socket pair, at the reason's prompt) and 1,000
stand-ins: a sleeping process each, with a listening socket and an `.info` file in the doors'
directory, which is all the console reads of a door that nobody views. Ten browsers are plain
WebSocket clients, each paired as its own sysop, all viewing the real door.

Usage: web_memory_bench.py [QUENDRIX_BINARY]   (default: build/quendrix of this tree)
Exits with 1 when the goal is missed.
"""
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import websocket

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "web"))
from console_parts import Door, Server, own_directories  # noqa: E402

DOORS = 1000
VIEWERS = 10
GOAL_KIB = 16 * 1024


def memory_kib(pid):
    """Resident and private memory of PID."""
    private = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                private += int(line.split()[1])
    with open(f"/proc/{pid}/status") as status:
        resident = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return resident, private


def stand_ins(directory, count):
    """COUNT doors that only the listing sees: a live pid, its socket and its .info."""
    kept = []
    for i in range(count):
        sleeper = subprocess.Popen(["sleep", "3600"])
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(os.path.join(directory, f"{sleeper.pid}.sock"))
        listener.listen(1)
        info = os.path.join(directory, f"{sleeper.pid}.info")
        with open(info + ".new", "w") as out:
            out.write(f"node {i + 2}\ncaller Caller {i}\nstate waiting for a reason\nsince {int(time.time())}\n")
        os.chmod(info + ".new", 0o600)
        os.rename(info + ".new", info)
        kept.append((sleeper, listener))
    return kept


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "quendrix"))
    # A listening socket each, and a descriptor for each door in the console.
    resource.setrlimit(resource.RLIMIT_NOFILE, (4 * DOORS, 4 * DOORS))
    scratch = tempfile.mkdtemp(prefix="quendrix-web-memory-")
    env = own_directories(scratch)
    directory = os.path.join(env["XDG_RUNTIME_DIR"], "quendrix")
    os.makedirs(directory, mode=0o700, exist_ok=True)
    door = Door(binary, SOURCE, env)
    door.wait_for_reason_prompt()
    doors = stand_ins(directory, DOORS)
    server = Server(binary, SOURCE, env)  # quendrix web execs quendrix-web: the same process
    viewers = []
    try:
        time.sleep(2)  # its first reading of the list
        alone = memory_kib(server.process.pid)
        for i in range(VIEWERS):
            ws = websocket.create_connection(f"ws://127.0.0.1:{server.port}/ws", origin=server.origin)
            ws.send(json.dumps({"type": "pair", "code": server.code(server.pair(f"sysop{i}"))}))
            while json.loads(ws.recv()).get("type") != "signedin":
                pass
            ws.send(json.dumps({"type": "view", "pid": door.process.pid}))
            ws.settimeout(0.1)
            viewers.append(ws)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:  # the whole screen and the lists reach every viewer
            for ws in viewers:
                try:
                    ws.recv()
                except websocket.WebSocketTimeoutException:
                    pass
        viewed = memory_kib(server.process.pid)
    finally:
        for ws in viewers:
            ws.close()
        server.stop()
        door.stop()
        for sleeper, listener in doors:
            sleeper.kill()
            sleeper.wait()
            listener.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"quendrix web, {DOORS + 1} doors listed, no browser:  resident {alone[0] / 1024:6.1f} MiB, "
          f"private {alone[1] / 1024:6.1f} MiB")
    print(f"quendrix web, {DOORS + 1} doors listed, {VIEWERS} viewers: resident {viewed[0] / 1024:6.1f} MiB, "
          f"private {viewed[1] / 1024:6.1f} MiB (goal: resident < {GOAL_KIB / 1024:.0f} MiB)")
    return 0 if viewed[0] < GOAL_KIB else 1


if __name__ == "__main__":
    sys.exit(main())
