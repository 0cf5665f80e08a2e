"""What the web console's test and its banner bench share: `quendrix web` and real doors as
children, Debian's Chromium driven through chromedriver, and waiting for a condition."""
import http.client
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WAIT = 20  # seconds for anything that should happen at once


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def own_directories(scratch):
    """An environment whose runtime, config, state and home directories are new ones under SCRATCH, so
    that the doors, sessions and pages of whoever else runs on this machine stay out of it."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QUENDRIX_", "XDG_"))}
    env["LC_ALL"] = "C.UTF-8"
    for name, directory in [("XDG_RUNTIME_DIR", "runtime"), ("XDG_CONFIG_HOME", "config"),
                            ("XDG_STATE_HOME", "state"), ("HOME", "home")]:
        env[name] = os.path.join(scratch, directory)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    return env


# A single-use pairing address as quendrix web prints it: the console's origin, then its code.
PAIRING = re.compile(r"(http://127\.0\.0\.1:(\d+))/pair#(\S+)")


class Server:
    """`quendrix web` on a loopback port of its choosing, and the pairing address it printed at its start.
    ENV comes from own_directories()."""

    def __init__(self, binary, source, env, port=0):
        self.binary, self.env = binary, env
        self.process = subprocess.Popen(
            [binary, "web", "--listen", f"127.0.0.1:{port}", "--web-root", os.path.join(source, "web")], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.output = []
        found = threading.Event()

        def read():
            for line in self.process.stdout:
                self.output.append(line)
                if PAIRING.search(line):
                    found.set()
        threading.Thread(target=read, daemon=True).start()
        if not found.wait(WAIT):
            self.stop()
            raise AssertionError("quendrix web printed no address: " + "".join(self.output))
        match = next(m for m in map(PAIRING.search, self.output) if m)
        self.origin, self.port, self.pairing = match.group(1), int(match.group(2)), match.group(0)

    def pair(self, name):
        """A new single-use pairing address for NAME, as `quendrix web --pair NAME` prints it."""
        done = subprocess.run([self.binary, "web", "--pair", name], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=WAIT)
        match = PAIRING.search(done.stdout)
        if done.returncode != 0 or not match:
            raise AssertionError(f"quendrix web --pair {name}: {done}")
        return match.group(0)

    def code(self, address):
        return PAIRING.search(address).group(3)

    def request(self, path, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


def strip_ansi(data):
    """What a caller's screen shows of the door's bytes, in order, without the escape sequences."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data).decode("cp437")


class Door:
    """The real door BINARY on a copy of SOURCE's bundled example, its caller on a socket pair; ENV comes
    from own_directories()."""

    def __init__(self, binary, source, env):
        self.directory = tempfile.mkdtemp(prefix="quendrix-web-door-")
        shutil.copytree(os.path.join(source, "examples"), self.directory, dirs_exist_ok=True)
        self.caller, door_end = socket.socketpair()
        env = dict(env, TERM="xterm-256color", QUENDRIX_DRIVE_C=self.directory,
                   QUENDRIX_COM1=f"fd:{door_end.fileno()}")
        # No terminal: the door puts its console on a socket, as under a BBS.
        self.process = subprocess.Popen([binary], cwd=self.directory, env=env, pass_fds=[door_end.fileno()],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        door_end.close()
        self.received = b""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.caller.recv(65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.received += data

    def shown(self):
        with self.lock:
            return strip_ansi(self.received)

    def wait_for_reason_prompt(self):
        """The page screen drawn to its end and the cursor put on the reason's line."""
        wait_for(lambda: b"\x1b[17;4f" in self.raw().partition(b"Every page is logged")[2], "the reason's prompt")

    def wait_for_chat(self):
        """The chat screen drawn to its end and the cursor put in the sysop's pane."""
        wait_for(lambda: b"\x1b[13;3f" in self.raw().partition(b"Hello! The sysop is here.")[2], "the chat")

    def raw(self):
        with self.lock:
            return self.received

    def type(self, text):
        self.caller.sendall(text.encode("cp437"))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.caller.close()
        shutil.rmtree(self.directory, ignore_errors=True)


def browser_binary():
    """Debian's chromium and chromedriver; missing ones fail the test (./run-tests installs them)."""
    chromium = os.environ.get("QUENDRIX_TEST_CHROMIUM") or shutil.which("chromium")
    driver = os.environ.get("QUENDRIX_TEST_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not driver:
        raise AssertionError("chromium and chromedriver are needed: scripts/install-packages tests installs them")
    return chromium, driver


def start_browser(profile, width, height):
    chromium, driver = browser_binary()
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={profile}", f"--window-size={width},{height}"]:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(driver), options=options)
