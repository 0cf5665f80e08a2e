#!/usr/bin/python3
"""A real door's page, from its caller's Enter on the reason to the banner in a real headless
Chromium, beside the same page's `doors` message at a plain WebSocket client of the console.

Each round starts the bundled example door with its caller on a socket pair (as the web test does),
waits for the reason's prompt, and sends the reason with its Enter, taking the wall-clock time just
before the send. A MutationObserver in the console's page takes the wall-clock time
(performance.timeOrigin + performance.now(), finer than Date.now()) when the banner shows that door's
page, and a plain WebSocket client takes the arrival of the first `doors` message with the door
paging, both on this machine's clock. The caller then calls the page off with a key.

Usage: web_banner_bench.py [QUENDRIX_BINARY]   (default: build/quendrix of this tree)
"""
import json
import os
import shutil
import sys
import tempfile
import threading
import time

import websocket

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "web"))
from console_parts import WAIT, Door, Server, own_directories, start_browser, wait_for  # noqa: E402

ROUNDS = 12
GOAL_MS = 200.0

# Records when the banner shows each door's page, and hands it to whoever waits for that door.
OBSERVE_BANNER = """
const banner = document.getElementById('banner');
window.bench = {shown: {}, waiting: {}};
new MutationObserver(() => {
  if (banner.hidden) return;
  const now = performance.timeOrigin + performance.now();
  for (const entry of banner.querySelectorAll('li[data-pid]')) {
    const pid = entry.dataset.pid;
    if (pid in bench.shown) continue;
    bench.shown[pid] = now;
    bench.waiting[pid]?.(now);
  }
}).observe(banner, {attributes: true, childList: true, subtree: true, characterData: true});
"""
BANNER_TIME = """
const [pid, done] = arguments;
if (pid in bench.shown) done(bench.shown[pid]); else bench.waiting[pid] = done;
"""


class Watcher:
    """A plain WebSocket client of the console: when each door's page first came in a `doors` message, in ms."""

    def __init__(self, server):
        self.ws = websocket.create_connection(f"ws://127.0.0.1:{server.port}/ws", origin=server.origin,
                                              timeout=WAIT)
        self.ws.send(json.dumps({"type": "pair", "code": server.code(server.pair("bench"))}))
        answer = json.loads(self.ws.recv())
        if answer.get("type") != "signedin":
            raise AssertionError(f"the bench's client was not signed in: {answer}")
        self.ws.settimeout(None)  # it waits for the rounds' messages as long as they take
        self.came = {}
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                text = self.ws.recv()
            except (websocket.WebSocketException, OSError):
                return
            now = time.time() * 1000
            message = json.loads(text) if isinstance(text, str) else {}
            if message.get("type") != "doors":
                continue
            with self.changed:
                for door in message["doors"]:
                    if door["state"] == "paging":
                        self.came.setdefault(door["pid"], now)
                self.changed.notify_all()

    def arrival(self, pid):
        with self.changed:
            if not self.changed.wait_for(lambda: pid in self.came, WAIT):
                raise AssertionError(f"no doors message with door {pid} paging")
            return self.came[pid]


def percentiles(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2], ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))], ordered[-1]


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "quendrix"))
    scratch = tempfile.mkdtemp(prefix="quendrix-banner-bench-")
    env = own_directories(scratch)
    server = Server(binary, SOURCE, env)
    browser = None
    try:
        browser = start_browser(os.path.join(scratch, "profile"), 1280, 900)
        browser.set_script_timeout(WAIT)
        browser.get(server.pairing)
        wait_for(lambda: browser.execute_script("return document.getElementById('connection').textContent")
                 == "Connected", "the browser signed in")
        before = time.time() * 1000
        clock = browser.execute_script("return performance.timeOrigin + performance.now()")
        after = time.time() * 1000
        if not before <= clock <= after:
            raise AssertionError(f"the browser's clock is not this machine's: {clock} outside {before}..{after}")
        browser.execute_script(OBSERVE_BANNER)
        watcher = Watcher(server)

        server_ms, browser_ms = [], []
        for n in range(ROUNDS):
            door = Door(binary, SOURCE, env)
            try:
                door.wait_for_reason_prompt()
                start = time.time() * 1000
                door.type(f"Bench page {n}\r")
                server_ms.append(watcher.arrival(door.process.pid) - start)
                browser_ms.append(browser.execute_async_script(BANNER_TIME, str(door.process.pid)) - start)
                door.type(" ")  # the caller calls the page off
                door.process.wait(WAIT)
            finally:
                door.stop()

        print(f"caller's Enter on the reason -> banner in Chromium's DOM: p50 %.1f ms, p99 %.1f ms, max %.1f ms "
              f"({ROUNDS} pages of real doors; goal < {GOAL_MS:.0f} ms)" % percentiles(browser_ms))
        print("    beside -> doors message at a plain WebSocket client: p50 %.1f ms, p99 %.1f ms, max %.1f ms"
              % percentiles(server_ms))
        return 0 if percentiles(browser_ms)[1] < GOAL_MS else 1
    finally:
        if browser:
            browser.quit()
        server.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
