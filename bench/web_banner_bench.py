#!/usr/bin/python3
"""A page's start to its banner in a real headless Chromium, beside the server's part of the way.

This build's `quendrix web` follows a directory of doors holding one door's files (this process's
pid, its socket and its .info). Each round replaces the .info with a page, as a door does (written
beside, then renamed), and takes the time of the rename; a MutationObserver in the console's page
takes the wall-clock time (performance.timeOrigin + performance.now(), finer than Date.now())
when the banner shows that page, and a plain WebSocket client takes the arrival
of the `doors` message with it, both on this machine's wall clock.

Usage: web_banner_bench.py [QUENDRIX_BINARY]   (default: build/quendrix of this tree)
"""
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

import websocket

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "web"))
from console_parts import WAIT, Server, own_directories, start_browser, wait_for  # noqa: E402

ROUNDS = 30
GOAL_MS = 200.0
CALLER = "Bench Caller"

# Records when the banner shows each reason, and hands it to whoever waits for that reason.
OBSERVE_BANNER = """
const pid = arguments[0];
const banner = document.getElementById('banner');
window.bench = {shown: {}, waiting: {}};
new MutationObserver(() => {
  const entry = banner.querySelector(`li[data-pid='${pid}'] q`);
  const reason = entry?.textContent;
  if (banner.hidden || !entry || reason in bench.shown) return;
  bench.shown[reason] = performance.timeOrigin + performance.now();
  bench.waiting[reason]?.(bench.shown[reason]);
}).observe(banner, {attributes: true, childList: true, subtree: true, characterData: true});
"""
BANNER_TIME = """
const [reason, done] = arguments;
if (reason in bench.shown) done(bench.shown[reason]); else bench.waiting[reason] = done;
"""


def write_info(path, state, reason=""):
    """The door's .info replaced at once; the wall-clock time of the rename, in ms."""
    text = f"node 1\ncaller {CALLER}\nstate {state}\n" + (f"reason {reason}\n" if reason else "")
    text += f"since {int(time.time())}\n"
    fd = os.open(path + ".new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
    os.write(fd, text.encode())
    os.close(fd)
    start = time.time() * 1000
    os.rename(path + ".new", path)
    return start


class Watcher:
    """A plain WebSocket client of the console: when each page's `doors` message came, in ms."""

    def __init__(self, server, cookie):
        self.ws = websocket.create_connection(f"ws://127.0.0.1:{server.port}/ws", cookie=cookie,
                                              origin=server.origin, timeout=WAIT)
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
                    if door["pid"] == os.getpid() and door["state"] == "paging":
                        self.came.setdefault(door["reason"], now)
                self.changed.notify_all()

    def arrival(self, reason):
        with self.changed:
            if not self.changed.wait_for(lambda: reason in self.came, WAIT):
                raise AssertionError(f"no doors message with {reason!r}")
            return self.came[reason]


def percentiles(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2], ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))], ordered[-1]


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "quendrix"))
    scratch = tempfile.mkdtemp(prefix="quendrix-banner-bench-")
    env = own_directories(scratch)
    doors = os.path.join(env["XDG_RUNTIME_DIR"], "quendrix")
    os.mkdir(doors, 0o700)
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(os.path.join(doors, f"{os.getpid()}.sock"))  # a door's socket: its file is what counts
    info = os.path.join(doors, f"{os.getpid()}.info")
    write_info(info, "waiting for a reason")
    server = Server(binary, SOURCE, env)
    browser = None
    try:
        browser = start_browser(os.path.join(scratch, "profile"), 1280, 900)
        browser.set_script_timeout(WAIT)
        browser.get(f"{server.origin}/?token={server.token}")
        wait_for(lambda: browser.execute_script(
            "return document.querySelector(`#doors tr[data-pid='${arguments[0]}']`) !== null", os.getpid()),
            "the door in the browser's list")
        before = time.time() * 1000
        clock = browser.execute_script("return performance.timeOrigin + performance.now()")
        after = time.time() * 1000
        if not before <= clock <= after:
            raise AssertionError(f"the browser's clock is not this machine's: {clock} outside {before}..{after}")
        browser.execute_script(OBSERVE_BANNER, str(os.getpid()))
        watcher = Watcher(server, server.session_cookie())

        server_ms, browser_ms = [], []
        for n in range(ROUNDS):
            reason = f"Bench page {n}"
            start = write_info(info, "paging", reason)
            server_ms.append(watcher.arrival(reason) - start)
            browser_ms.append(browser.execute_async_script(BANNER_TIME, reason) - start)
            write_info(info, "waiting for a reason")
            wait_for(lambda: browser.execute_script(
                "return !document.querySelector(`#banner-pages li[data-pid='${arguments[0]}']`)", os.getpid()),
                "the page gone from the banner")

        print(f"page start (.info renamed) -> banner in Chromium's DOM: p50 %.1f ms, p99 %.1f ms, max %.1f ms "
              f"({ROUNDS} pages; goal < {GOAL_MS:.0f} ms)"
              % percentiles(browser_ms))
        print("    beside -> doors message at a plain WebSocket client: p50 %.1f ms, p99 %.1f ms, max %.1f ms"
              % percentiles(server_ms))
        return 0 if percentiles(browser_ms)[1] < GOAL_MS else 1
    finally:
        if browser:
            browser.quit()
        server.stop()
        listener.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
