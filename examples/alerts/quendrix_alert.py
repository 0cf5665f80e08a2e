"""What the Python page alerts beside this file share: the page as the door hands it over, the
time limit, settings and secrets, the JSON of a page, and the programs they run, each with its
arguments as a list (never a shell) and a deadline.

A failure is one line on stderr and exit status 1. Secrets are read from the environment or a
file and never printed, never put on a command line.
"""

import json
import os
import subprocess
import sys

PROGRAM = os.path.basename(sys.argv[0])
LONGEST_WAIT = 10  # seconds: a page runs about 15, an alert that comes later is no use


def fail(message):
    sys.stderr.write(f"{PROGRAM}: {message}\n")
    sys.exit(1)


def setting(name, default=None):
    value = os.environ.get(name, "")
    if value:
        return value
    if default is None:
        fail(f"{name} is not set")
    return default


def secret(name):
    """NAME's value, else the first line of the file NAME_FILE names; None without either."""
    value = os.environ.get(name, "")
    path = os.environ.get(name + "_FILE", "")
    if not value and path:
        try:
            with open(path, encoding="utf-8") as file:
                value = file.readline().rstrip("\r\n")
        except (OSError, UnicodeDecodeError) as error:
            fail(f"{name}_FILE={path}: cannot be read ({type(error).__name__})")
    if any(ord(ch) < 0x20 or ord(ch) == 0x7F for ch in value):
        fail(f"the secret in {name} holds a control character")
    return value or None


def is_plain_url(url):
    """http:// or https://, printable ASCII without blanks: safe in a header and in quotes."""
    return (url.lower().startswith(("http://", "https://")) and
            all(0x21 <= ord(ch) <= 0x7E for ch in url) and '"' not in url and "\\" not in url)


class Page:
    """NODE CALLER REASON as the door's arguments at a page, and NODE CALLER REASON MESSAGE
    when the caller has left a message (QUENDRIX_EVENT=message); the door's QUENDRIX_ANSWER_URL,
    and its QUENDRIX_BUSY_URL while the page rings."""

    def __init__(self, arguments):
        self.event = os.environ.get("QUENDRIX_EVENT") or "page"  # an older door sets none
        if self.event not in ("page", "message"):
            fail(f"QUENDRIX_EVENT={self.event}: expected page or message")
        expected = 4 if self.event == "message" else 3
        if len(arguments) != expected:
            fail(f"usage: {PROGRAM} NODE CALLER REASON (the door's QUENDRIX_PAGE_ALERT; "
                 "with QUENDRIX_EVENT=message, MESSAGE too)")
        node, caller, reason = (os.fsencode(a).decode("utf-8", "replace") for a in arguments[:3])
        if not node.isascii() or not node.isdigit() or len(node) > 5:
            fail("the node is not a number")
        self.node = int(node)
        self.caller = caller
        self.reason = reason
        self.message = os.fsencode(arguments[3]).decode("utf-8", "replace") if expected == 4 else None
        self.answer_url = door_url("QUENDRIX_ANSWER_URL")
        self.busy_url = door_url("QUENDRIX_BUSY_URL")

    def json(self):
        """The page as one JSON object in UTF-8; json escapes quotes, backslashes and every control character."""
        return json.dumps({"event": self.event, "node": self.node, "caller": self.caller, "reason": self.reason,
                           "message": self.message, "answer_url": self.answer_url, "busy_url": self.busy_url},
                          ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def door_url(name):
    """The door's link NAME, or None when it sets none."""
    url = os.environ.get(name) or None
    if url is not None and not is_plain_url(url):
        fail(f"{name} is not an http:// or https:// address of printable ASCII")
    return url


def page():
    return Page(sys.argv[1:])


def time_limit():
    text = setting("ALERT_TIMEOUT", str(LONGEST_WAIT))
    if not text.isascii() or not text.isdigit() or not 1 <= int(text) <= LONGEST_WAIT:
        fail(f"ALERT_TIMEOUT={text}: expected seconds, 1 to {LONGEST_WAIT}")
    return int(text)


def run(arguments, data, limit, env=None, pass_fds=()):
    """Runs the program with data on its stdin; fails when it fails or outlives the limit."""
    try:
        result = subprocess.run(arguments, input=data, stdout=subprocess.DEVNULL, env=env,
                                pass_fds=pass_fds, timeout=limit, check=False)
    except FileNotFoundError:
        fail(f"{arguments[0]} is not installed (or not in PATH)")
    except subprocess.TimeoutExpired:
        fail(f"{arguments[0]} gave up: no answer within {limit} s")
    if result.returncode != 0:
        fail(f"{arguments[0]} failed with exit status {result.returncode}")


def curl_post(url, body, headers, limit):
    """POSTs body with curl. The address and headers go to curl through a pipe, not its
    command line, where every user's ps would see a token, a secret or a topic's name."""
    if not is_plain_url(url):
        fail("the address is not an http:// or https:// URL of printable ASCII without quotes")
    for header in headers:
        if any(ord(ch) < 0x20 or ord(ch) == 0x7F or ch in '"\\' for ch in header):
            fail("a header holds a control character, a quote or a backslash")
    config = "".join(f'{key} = "{value}"\n' for key, value in [("url", url)] + [("header", h) for h in headers])
    read_end, write_end = os.pipe()
    os.write(write_end, config.encode("utf-8"))  # far below a pipe's buffer
    os.close(write_end)
    try:
        run(["curl", "--silent", "--show-error", "--fail", "--max-time", str(limit),
             "--proto", "=http,https", "--output", "/dev/null", "--config", f"/dev/fd/{read_end}",
             "--data-binary", "@-"], body, limit + 1, pass_fds=(read_end,))
    finally:
        os.close(read_end)
