#!/usr/bin/env python3
"""The page alerts of examples/alerts against local stand-ins: an HTTP server that records the
request (ntfy, webhook), a sendmail that records its input, Debian's mosquitto broker, a
notify-send that records its arguments, and servers that never answer. Each is run as the door
runs it, NODE CALLER REASON as its arguments at a page, and NODE CALLER REASON MESSAGE with
QUENDRIX_EVENT=message for a message, with callers' texts that are hostile to a shell, to JSON,
to mail headers and to markup."""

import email.parser
import email.policy
import getpass
import hashlib
import hmac
import http.server
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ALERTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "alerts")
ANSWER_URL = "http://127.0.0.1:8023/door/4242"
BUSY_URL = ANSWER_URL + "/busy/0123456789abcdef0123456789abcdef"
BUTTONS = f"view, Answer, {ANSWER_URL}; http, Busy, {BUSY_URL}, method=POST"
SYSTEM_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])

# (caller, reason) as the door could hand them over, or a sysop type them by hand; PWNED is the
# path a shell that ran the text would create.
HOSTILE = [
    (b'JOE "THE" \\ COOL', b'say "hi" \\ and \\"quote\\"'),
    (b"ANNA\r\nBcc: evil@example.org", b"help\r\nBcc: x\n.\nSubject: spoof"),
    (b"$(touch PWNED)", b"`touch PWNED`; touch PWNED ;rm -rf KEEP | touch PWNED && touch PWNED"),
    ("JÖRG ÆØÅ ☺ 日本".encode(), "Grüße, ça va? ½ ▒".encode()),
    (b"CTL \x01\x07\x1b[31mRED\x7f", b"\x1f\x0b\x0c\t end"),
    (b"-n --help", b'</b><a href="x">&amp;<script>'),
    # ntfy's Actions header parts buttons by ';' and fields by ','; a long text too
    (b'EVE, "X"; http, Pwn, http://evil.example/, method=GET',
     b"; view, Evil, http://evil.example/\r\nActions: http, Evil, http://evil.example/\r\n" + b"long, " * 700),
]


# A message's lines as the door joins them: each hostile text after a first line.
def hostile_message(raw):
    return b"call me back\n" + raw


def text(raw):
    return raw.decode("utf-8")


class AlertCase(unittest.TestCase):
    """A private directory with stand-ins first in PATH, and the alert run as the door runs it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quendrix-alerts-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        self.keep = os.path.join(self.dir, "KEEP")
        open(self.keep, "w").close()
        self.env = {"PATH": self.bin + os.pathsep + SYSTEM_PATH, "HOME": self.dir, "TMPDIR": self.dir,
                    "XDG_RUNTIME_DIR": self.dir}

    def hostile(self, raw):
        return raw.replace(b"PWNED", os.path.join(self.dir, "PWNED").encode()).replace(
            b"KEEP", self.keep.encode())

    def stand_in(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as file:
            file.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)

    def recording_wrapper(self, name):
        """NAME in PATH records its arguments, one per NUL, then runs the real one."""
        real = shutil.which(name, path=SYSTEM_PATH)
        self.assertIsNotNone(real, f"{name} is not installed: scripts/install-packages tests")
        self.stand_in(name, f'printf "%s\\0" "$@" >> "{self.dir}/{name}.argv"\nexec "{real}" "$@"\n')

    def recorded_argv(self, name):
        with open(os.path.join(self.dir, f"{name}.argv"), "rb") as file:
            return file.read()

    def run_alert(self, program, node, caller, reason, limit=25, message=None, **settings):
        """A page; with message, the caller's message as the door hands it over."""
        env = dict(self.env, **settings)
        arguments = [node, caller, reason]
        if message is not None:
            env.setdefault("QUENDRIX_EVENT", "message")
            arguments.append(message)
        result = subprocess.run([os.path.join(ALERTS, program)] + arguments, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=limit)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "PWNED")), "the caller's text ran as shell code")
        self.assertTrue(os.path.exists(self.keep), "the caller's text ran as shell code")
        return result

    def assertFailed(self, result, words):
        self.assertNotEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode("utf-8", "replace").splitlines()
        self.assertTrue(any(words in line for line in lines), f"no line with {words!r} in {lines}")


class Recorder(http.server.ThreadingHTTPServer):
    """Records each request on 127.0.0.1 (a free port) and answers with self.status."""

    def __init__(self):
        self.requests = []
        self.status = 200
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                recorder.requests.append((self.command, self.path, self.headers, self.rfile.read(length)))
                self.send_response(recorder.status)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server_address[1]}{path}"


def silent_server(case):
    """A port that takes connections into its backlog and never says a word."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    case.addCleanup(listener.close)
    return listener.getsockname()[1]


class HttpCase(AlertCase):
    def setUp(self):
        super().setUp()
        self.server = Recorder()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.recording_wrapper("curl")

    def only_request(self):
        self.assertEqual(len(self.server.requests), 1)
        return self.server.requests[0]


class NtfyTest(HttpCase):
    def settings(self, **more):
        return dict(NTFY_URL=self.server.url("/secret-topic"), NTFY_TOKEN="tk_sekrit", **more)

    def test_pushes_the_callers_text_as_the_body_and_the_links_as_click_and_buttons(self):
        for caller, reason in HOSTILE:
            with self.subTest(caller=caller):
                self.server.requests.clear()
                caller, reason = self.hostile(caller), self.hostile(reason)
                result = self.run_alert("quendrix-ntfy", "3", caller, reason, **self.settings(
                    QUENDRIX_ANSWER_URL=ANSWER_URL, QUENDRIX_BUSY_URL=BUSY_URL))
                self.assertEqual(result.returncode, 0, result.stderr)
                method, path, headers, body = self.only_request()
                self.assertEqual((method, path), ("POST", "/secret-topic"))
                self.assertEqual(headers["Click"], ANSWER_URL)
                self.assertEqual(headers.get_all("Actions"), [BUTTONS])
                self.assertEqual(sorted(headers.keys()), sorted(["Host", "User-Agent", "Accept", "Authorization", "Click",
                                                                 "Actions", "Title", "Priority", "Tags", "Content-Type",
                                                                 "Content-Length"]), "no text of the caller's is a header")
                self.assertEqual(headers["Title"], "QUENDRIx node 3: a caller pages you")
                self.assertEqual(headers["Priority"], "high")
                self.assertEqual(headers["Tags"], "telephone_receiver")
                self.assertEqual(headers["Authorization"], "Bearer tk_sekrit")
                self.assertEqual(headers["Content-Type"], "text/plain; charset=utf-8")
                self.assertEqual(body, caller + b" pages you on node 3: " + reason +
                                 b"\nAnswer: " + ANSWER_URL.encode() + b"\n")
        argv = self.recorded_argv("curl")
        self.assertNotIn(b"tk_sekrit", argv)
        self.assertNotIn(b"secret-topic", argv)

    def test_a_message_says_so_in_its_title_and_carries_the_lines(self):
        for caller, reason in HOSTILE:
            with self.subTest(caller=caller):
                self.server.requests.clear()
                caller, reason = self.hostile(caller), self.hostile(reason)
                message = hostile_message(reason)
                result = self.run_alert("quendrix-ntfy", "3", caller, b"why", message=message, **self.settings(
                    QUENDRIX_ANSWER_URL=ANSWER_URL, QUENDRIX_BUSY_URL=BUSY_URL))
                self.assertEqual(result.returncode, 0, result.stderr)
                _, _, headers, body = self.only_request()
                self.assertEqual(headers["Title"], "QUENDRIx node 3: a caller left a message")
                self.assertNotIn("Actions", headers, "a message has nothing to answer")
                self.assertEqual(body, caller + b" left a message on node 3: why\n" + message + b"\n")

    def test_a_button_for_each_link_the_door_sets(self):
        cases = [
            ({}, None),
            ({"QUENDRIX_ANSWER_URL": ANSWER_URL}, f"view, Answer, {ANSWER_URL}"),
            ({"QUENDRIX_BUSY_URL": BUSY_URL}, f"http, Busy, {BUSY_URL}, method=POST"),
            ({"QUENDRIX_ANSWER_URL": ANSWER_URL, "QUENDRIX_BUSY_URL": BUSY_URL}, BUTTONS),
        ]
        for links, actions in cases:
            with self.subTest(links=links):
                self.server.requests.clear()
                result = self.run_alert("quendrix-ntfy", "3", b"ANNA", b"why", **self.settings(**links))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.only_request()[2].get_all("Actions"), None if actions is None else [actions])

    def test_a_link_that_would_break_a_button_is_refused(self):
        cases = [
            ({"QUENDRIX_BUSY_URL": BUSY_URL + ",x"}, "QUENDRIX_BUSY_URL is no http:// or https:// address"),
            ({"QUENDRIX_BUSY_URL": BUSY_URL + "; view, Evil, http://evil.example/"}, "QUENDRIX_BUSY_URL is no http://"),
            ({"QUENDRIX_BUSY_URL": BUSY_URL + '"'}, "QUENDRIX_BUSY_URL is no http://"),
            ({"QUENDRIX_BUSY_URL": BUSY_URL + "\r\nX-Evil: 1"}, "QUENDRIX_BUSY_URL is no http://"),
            ({"QUENDRIX_BUSY_URL": "javascript:alert(1)"}, "QUENDRIX_BUSY_URL is no http://"),
            ({"QUENDRIX_ANSWER_URL": "http://bbs.example/a,b"}, "QUENDRIX_ANSWER_URL holds a comma or a semicolon"),
            ({"QUENDRIX_ANSWER_URL": "http://bbs.example/a;b"}, "QUENDRIX_ANSWER_URL holds a comma or a semicolon"),
        ]
        for links, words in cases:
            with self.subTest(links=links):
                self.assertFailed(self.run_alert("quendrix-ntfy", "3", b"A", b"B", **self.settings(**links)), words)
        self.assertEqual(self.server.requests, [])

    def test_the_event_and_its_arguments_must_agree(self):
        cases = [
            ({"QUENDRIX_EVENT": "message"}, None, "usage:"),
            ({"QUENDRIX_EVENT": "answer"}, None, "QUENDRIX_EVENT=answer: expected page or message"),
            ({"QUENDRIX_EVENT": "page"}, b"a fourth", "usage:"),
        ]
        for settings, message, words in cases:
            with self.subTest(words=words):
                self.assertFailed(self.run_alert("quendrix-ntfy", "3", b"A", b"B", message=message,
                                                 **dict(self.settings(), **settings)), words)
        self.assertEqual(self.server.requests, [])

    def test_settings_and_a_token_file(self):
        token = os.path.join(self.dir, "token")
        with open(token, "w") as file:
            file.write("tk_fromfile\n")
        result = self.run_alert("quendrix-ntfy", "12", b"ANNA", b"hi", NTFY_URL=self.server.url("/t"),
                                NTFY_TOKEN_FILE=token, NTFY_PRIORITY="5", NTFY_TAGS="bell,warning")
        self.assertEqual(result.returncode, 0, result.stderr)
        _, _, headers, body = self.only_request()
        self.assertEqual(headers["Authorization"], "Bearer tk_fromfile")
        self.assertEqual((headers["Priority"], headers["Tags"]), ("5", "bell,warning"))
        self.assertNotIn("Click", headers)
        self.assertEqual(body, b"ANNA pages you on node 12: hi\nAnswer: quendrix attach on the BBS machine\n")

    def test_refuses_wrong_settings_and_reports_a_refused_push(self):
        cases = [
            ({"NTFY_URL": ""}, "3", "NTFY_URL is not set"),
            ({"NTFY_URL": "http://127.0.0.1:1/t\nX-Injected: 1"}, "3", "NTFY_URL holds"),
            ({"QUENDRIX_ANSWER_URL": ANSWER_URL + "\r\nX-Injected: 1"}, "3", "QUENDRIX_ANSWER_URL holds"),
            ({"NTFY_TOKEN": 'tk" x'}, "3", "token holds"),
            ({"ALERT_TIMEOUT": "30"}, "3", "ALERT_TIMEOUT=30: expected seconds, 1 to 10"),
            ({}, "3\r\nX: 1", "the node is not a number"),
        ]
        for settings, node, words in cases:
            with self.subTest(words=words):
                self.assertFailed(self.run_alert("quendrix-ntfy", node, b"A", b"B", **dict(self.settings(), **settings)),
                                  words)
        self.assertEqual(self.server.requests, [])
        self.server.status = 403
        self.assertFailed(self.run_alert("quendrix-ntfy", "3", b"A", b"B", **self.settings()), "the push did not go out")

    def test_gives_up_on_a_server_that_never_answers(self):
        port = silent_server(self)
        result = self.run_alert("quendrix-ntfy", "3", b"A", b"B", NTFY_URL=f"http://127.0.0.1:{port}/t",
                                ALERT_TIMEOUT="1")
        self.assertFailed(result, "the push did not go out (curl exit status 28)")


# Each hostile text of HOSTILE as the exact JSON string it must become.
JSON_OF = {
    HOSTILE[0][0]: r'"JOE \"THE\" \\ COOL"',
    HOSTILE[0][1]: r'"say \"hi\" \\ and \\\"quote\\\""',
    HOSTILE[1][0]: r'"ANNA\r\nBcc: evil@example.org"',
    HOSTILE[1][1]: r'"help\r\nBcc: x\n.\nSubject: spoof"',
    HOSTILE[3][0]: '"JÖRG ÆØÅ ☺ 日本"',
    HOSTILE[3][1]: '"Grüße, ça va? ½ ▒"',
    HOSTILE[4][0]: '"CTL \\u0001\\u0007\\u001b[31mRED\x7f"',
    HOSTILE[4][1]: r'"\u001f\u000b\f\t end"',
    HOSTILE[5][0]: r'"-n --help"',
    HOSTILE[5][1]: r'"</b><a href=\"x\">&amp;<script>"',
    HOSTILE[6][0]: r'"EVE, \"X\"; http, Pwn, http://evil.example/, method=GET"',
    HOSTILE[6][1]: (r'"; view, Evil, http://evil.example/\r\nActions: http, Evil, http://evil.example/\r\n' +
                    "long, " * 700 + '"'),
}


class WebhookTest(HttpCase):
    def test_posts_the_page_as_exact_json_with_its_signature(self):
        for caller, reason in HOSTILE:
            with self.subTest(caller=caller):
                self.server.requests.clear()
                caller, reason = self.hostile(caller), self.hostile(reason)
                result = self.run_alert("quendrix-webhook", "3", caller, reason,
                                        WEBHOOK_URL=self.server.url("/hook/T0KEN"),
                                        WEBHOOK_SECRET="s3cret", QUENDRIX_ANSWER_URL=ANSWER_URL,
                                        QUENDRIX_BUSY_URL=BUSY_URL)
                self.assertEqual(result.returncode, 0, result.stderr)
                method, path, headers, body = self.only_request()
                self.assertEqual((method, path), ("POST", "/hook/T0KEN"))
                self.assertEqual(headers["Content-Type"], "application/json; charset=utf-8")
                expected = hmac.new(b"s3cret", body, hashlib.sha256).hexdigest()
                self.assertEqual(headers["X-Quendrix-Signature"], "sha256=" + expected)
                self.assertEqual(json.loads(body), {"event": "page", "node": 3, "caller": text(caller),
                                                    "reason": text(reason), "message": None, "answer_url": ANSWER_URL,
                                                    "busy_url": BUSY_URL})
                if caller in JSON_OF and reason in JSON_OF:
                    self.assertEqual(body.decode(), '{"event":"page","node":3,"caller":' + JSON_OF[caller] +
                                     ',"reason":' + JSON_OF[reason] + ',"message":null,"answer_url":"' + ANSWER_URL +
                                     '","busy_url":"' + BUSY_URL + '"}')
        argv = self.recorded_argv("curl")
        self.assertNotIn(b"s3cret", argv)
        self.assertNotIn(b"T0KEN", argv)

    def test_posts_a_message_with_its_event_and_lines(self):
        for caller, reason in HOSTILE:
            with self.subTest(caller=caller):
                self.server.requests.clear()
                caller, reason = self.hostile(caller), self.hostile(reason)
                message = hostile_message(reason)
                result = self.run_alert("quendrix-webhook", "3", caller, reason, message=message,
                                        WEBHOOK_URL=self.server.url("/hook/T0KEN"))
                self.assertEqual(result.returncode, 0, result.stderr)
                _, _, _, body = self.only_request()
                self.assertEqual(json.loads(body), {"event": "message", "node": 3, "caller": text(caller),
                                                    "reason": text(reason), "message": text(message),
                                                    "answer_url": None, "busy_url": None})
        self.assertFailed(self.run_alert("quendrix-webhook", "3", b"A", b"B", WEBHOOK_URL=self.server.url("/h"),
                                         QUENDRIX_EVENT="message"), "usage:")

    def test_a_secret_file_no_link_and_a_byte_that_is_not_utf8(self):
        secret = os.path.join(self.dir, "secret")
        with open(secret, "w") as file:
            file.write("from file\n")
        result = self.run_alert("quendrix-webhook", "7", b"J\x94RG", b"hi", WEBHOOK_URL=self.server.url("/h"),
                                WEBHOOK_SECRET_FILE=secret)
        self.assertEqual(result.returncode, 0, result.stderr)
        _, _, headers, body = self.only_request()
        self.assertEqual(body.decode(), '{"event":"page","node":7,"caller":"J\ufffdRG","reason":"hi","message":null,'
                                        '"answer_url":null,"busy_url":null}')
        self.assertEqual(headers["X-Quendrix-Signature"],
                         "sha256=" + hmac.new(b"from file", body, hashlib.sha256).hexdigest())

    def test_failures(self):
        cases = [
            ({}, "WEBHOOK_URL is not set"),
            ({"WEBHOOK_URL": "file:///etc/passwd"}, "not an http:// or https:// URL"),
            ({"WEBHOOK_URL": self.server.url("/h"), "WEBHOOK_SECRET_FILE": "/nonexistent"}, "cannot be read"),
            ({"WEBHOOK_URL": self.server.url("/h"), "QUENDRIX_BUSY_URL": BUSY_URL + '"\r\nX: 1'},
             "QUENDRIX_BUSY_URL is not an http:// or https:// address"),
        ]
        for settings, words in cases:
            with self.subTest(words=words):
                self.assertFailed(self.run_alert("quendrix-webhook", "3", b"A", b"B", **settings), words)
        self.assertEqual(self.server.requests, [])
        self.server.status = 500
        self.assertFailed(self.run_alert("quendrix-webhook", "3", b"A", b"B", WEBHOOK_URL=self.server.url("/h")),
                          "curl failed with exit status 22")

    def test_gives_up_within_ten_seconds_by_default(self):
        port = silent_server(self)
        result = self.run_alert("quendrix-webhook", "3", b"A", b"B", limit=15,
                                WEBHOOK_URL=f"http://127.0.0.1:{port}/h")
        self.assertFailed(result, "curl failed with exit status 28")


class MailTest(AlertCase):
    def setUp(self):
        super().setUp()
        self.stand_in("sendmail", f'printf "%s\\0" "$@" > "{self.dir}/argv"\ncat > "{self.dir}/mail"\n')

    def mail(self):
        with open(os.path.join(self.dir, "argv"), "rb") as file:
            argv = file.read()
        with open(os.path.join(self.dir, "mail"), "rb") as file:
            return argv, file.read()

    def test_no_caller_text_can_add_a_header(self):
        for caller, reason in HOSTILE:
            with self.subTest(caller=caller):
                caller, reason = self.hostile(caller), self.hostile(reason)
                result = self.run_alert("quendrix-mail", "3", caller, reason, MAIL_TO="Sysop <sysop@example.org>",
                                        MAIL_FROM="bbs@example.org", QUENDRIX_ANSWER_URL=ANSWER_URL)
                self.assertEqual(result.returncode, 0, result.stderr)
                argv, raw = self.mail()
                self.assertEqual(argv, b"-t\0-oi\0")
                head = raw.split(b"\n\n", 1)[0]
                self.assertTrue(head.isascii(), head)  # RFC 2047 words for the rest
                names = [line.split(b":", 1)[0] for line in head.split(b"\n") if not line[:1].isspace()]
                self.assertEqual(sorted(names), sorted([b"To", b"From", b"Subject", b"Auto-Submitted", b"Content-Type",
                                                        b"Content-Transfer-Encoding", b"MIME-Version"]), head)
                self.assertNotIn(b"\r", head)
                message = email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)
                # A long Subject may be folded right after its name: unfolded, a blank leads.
                self.assertEqual(message["Subject"].lstrip(), f"QUENDRIx node 3: {one_line(caller)} pages you")
                self.assertEqual(message["To"], "Sysop <sysop@example.org>")
                self.assertIsNone(message["Bcc"])
                self.assertEqual(message.get_content(), f"{one_line(caller)} pages you on node 3.\n\n"
                                 f"Reason: {one_line(reason)}\n\nAnswer: {ANSWER_URL}\n")

    def test_a_message_says_so_in_its_subject_and_no_line_of_it_adds_a_header(self):
        for caller, reason in HOSTILE:
            with self.subTest(caller=caller):
                caller, reason = self.hostile(caller), self.hostile(reason)
                message = hostile_message(reason)
                result = self.run_alert("quendrix-mail", "3", caller, reason, message=message,
                                        MAIL_TO="sysop@example.org")
                self.assertEqual(result.returncode, 0, result.stderr)
                _, raw = self.mail()
                head = raw.split(b"\n\n", 1)[0]
                names = [line.split(b":", 1)[0] for line in head.split(b"\n") if not line[:1].isspace()]
                self.assertNotIn(b"Bcc", names)
                parsed = email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)
                self.assertEqual(parsed["Subject"].lstrip(), f"QUENDRIx node 3: a message from {one_line(caller)}")
                lines = "".join(f"  {one_line(line)}\n" for line in hostile_message(reason).split(b"\n"))
                self.assertEqual(parsed.get_content(), f"{one_line(caller)} paged you on node 3 and left a message.\n\n"
                                 f"Reason: {one_line(reason)}\n\n{lines}")

    def test_failures(self):
        self.assertFailed(self.run_alert("quendrix-mail", "3", b"A", b"B"), "MAIL_TO is not set")
        self.assertFailed(self.run_alert("quendrix-mail", "3", b"A", b"B", MAIL_TO="a@example.org\nBcc: x@y"),
                          "MAIL_TO or MAIL_FROM holds a line break")
        self.stand_in("sendmail", "cat > /dev/null\nexit 75\n")
        self.assertFailed(self.run_alert("quendrix-mail", "3", b"A", b"B", MAIL_TO="a@example.org"),
                          "failed with exit status 75")
        self.stand_in("sendmail", "exec sleep 30\n")
        self.assertFailed(self.run_alert("quendrix-mail", "3", b"A", b"B", MAIL_TO="a@example.org", ALERT_TIMEOUT="1"),
                          "gave up: no answer within 1 s")


def one_line(raw):
    """A text as the mail shows it: each control character a blank, none at either end."""
    return text(raw).translate({code: " " for code in list(range(0x20)) + list(range(0x7F, 0xA0))}).strip()


class Broker:
    """Debian's mosquitto on a free port of 127.0.0.1, with one user and a password."""

    USER = "quendrix"
    PASSWORD = "open sesame 42"

    def __init__(self, case):
        program = shutil.which("mosquitto", path=SYSTEM_PATH)
        case.assertIsNotNone(program, "mosquitto is not installed: scripts/install-packages tests")
        passwords = os.path.join(case.dir, "passwords")
        subprocess.run(["mosquitto_passwd", "-c", "-b", passwords, self.USER, self.PASSWORD], check=True,
                       env=dict(os.environ, PATH=SYSTEM_PATH))
        os.chmod(passwords, 0o600)
        for _ in range(5):  # a port free a moment ago may be taken by the time the broker binds it
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
            probe.close()
            config = os.path.join(case.dir, "mosquitto.conf")
            with open(config, "w") as file:
                file.write(f"listener {self.port} 127.0.0.1\nallow_anonymous false\npassword_file {passwords}\n"
                           f"persistence false\nuser {getpass.getuser()}\nlog_dest stderr\n")
            self.process = subprocess.Popen([program, "-c", config], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.PIPE)
            case.addCleanup(self.stop)
            if self.listening():
                return
        case.fail("mosquitto did not start: " + self.process.stderr.read().decode(errors="replace"))

    def listening(self):
        for _ in range(500):
            if self.process.poll() is not None:
                return False
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", self.port)) == 0:
                    return True
            time.sleep(0.01)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.process.stderr.close()

    def subscribe(self, topic):
        """mosquitto_sub on topic, returned once the broker has acknowledged the subscription."""
        # Line-buffered, or the debug line of the broker's SUBACK would wait for its end.
        sub = subprocess.Popen(["stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-u", self.USER,
                                "-P", self.PASSWORD, "-t", topic, "-v", "-d", "-C", "1", "-W", "20"],
                               stdout=subprocess.PIPE, env=dict(os.environ, PATH=SYSTEM_PATH))
        for line in sub.stdout:
            if b"SUBACK" in line:
                return sub
        raise AssertionError("mosquitto_sub was not subscribed")


def received(sub):
    """The topic and payload that mosquitto_sub -v printed, its debug lines left out."""
    out = sub.communicate(timeout=25)[0]
    sub.stdout.close()
    for line in out.split(b"\n"):
        if line.startswith(b"quendrix/"):
            topic, payload = line.split(b" ", 1)
            return topic, payload
    raise AssertionError(f"no message: {out!r}")


class MqttTest(AlertCase):
    def setUp(self):
        super().setUp()
        self.broker = Broker(self)
        self.recording_wrapper("mosquitto_pub")

    def settings(self, **more):
        return dict(MQTT_HOST="127.0.0.1", MQTT_PORT=str(self.broker.port), MQTT_USER=Broker.USER, **more)

    def test_publishes_the_page_on_its_nodes_topic_with_the_password_off_the_command_line(self):
        password_file = os.path.join(self.dir, "mqtt-password")
        with open(password_file, "w") as file:
            file.write(Broker.PASSWORD + "\n")
        for index, (caller, reason) in enumerate(HOSTILE):
            with self.subTest(caller=caller):
                caller, reason = self.hostile(caller), self.hostile(reason)
                settings = self.settings(QUENDRIX_ANSWER_URL=ANSWER_URL, QUENDRIX_BUSY_URL=BUSY_URL)
                if index % 2:
                    settings["MQTT_PASSWORD"] = Broker.PASSWORD
                else:
                    settings["MQTT_PASSWORD_FILE"] = password_file
                sub = self.broker.subscribe("quendrix/page/#")
                result = self.run_alert("quendrix-mqtt", "3", caller, reason, **settings)
                self.assertEqual(result.returncode, 0, result.stderr)
                topic, payload = received(sub)
                self.assertEqual(topic, b"quendrix/page/3")
                self.assertEqual(json.loads(payload), {"event": "page", "node": 3, "caller": text(caller),
                                                       "reason": text(reason), "message": None, "answer_url": ANSWER_URL,
                                                       "busy_url": BUSY_URL})
                if caller in JSON_OF and reason in JSON_OF:
                    self.assertEqual(payload.decode(), '{"event":"page","node":3,"caller":' + JSON_OF[caller] +
                                     ',"reason":' + JSON_OF[reason] + ',"message":null,"answer_url":"' + ANSWER_URL +
                                     '","busy_url":"' + BUSY_URL + '"}')
        argv = self.recorded_argv("mosquitto_pub")
        self.assertNotIn(b"sesame", argv)
        self.assertNotIn(b"-P\0", argv)
        self.assertEqual([name for name in os.listdir(self.dir) if name.startswith("quendrix-mqtt-")], [],
                         "the private options file is left behind")

    def test_publishes_a_message_on_its_own_topic(self):
        caller, reason = self.hostile(HOSTILE[2][0]), self.hostile(HOSTILE[2][1])
        message = hostile_message(self.hostile(HOSTILE[1][1]))
        sub = self.broker.subscribe("quendrix/#")
        result = self.run_alert("quendrix-mqtt", "3", caller, reason, message=message,
                                **self.settings(MQTT_PASSWORD=Broker.PASSWORD))
        self.assertEqual(result.returncode, 0, result.stderr)
        topic, payload = received(sub)
        self.assertEqual(topic, b"quendrix/message/3")
        self.assertEqual(json.loads(payload), {"event": "message", "node": 3, "caller": text(caller),
                                               "reason": text(reason), "message": text(message), "answer_url": None,
                                               "busy_url": None})

    def test_a_wrong_password_and_a_broker_that_never_answers(self):
        self.assertFailed(self.run_alert("quendrix-mqtt", "3", b"A", b"B", **self.settings(MQTT_PASSWORD="wrong")),
                          "mosquitto_pub failed with exit status")
        port = silent_server(self)
        self.assertFailed(self.run_alert("quendrix-mqtt", "3", b"A", b"B", MQTT_HOST="127.0.0.1", MQTT_PORT=str(port),
                                         ALERT_TIMEOUT="1"), "mosquitto_pub gave up: no answer within 1 s")


class DesktopTest(AlertCase):
    def setUp(self):
        super().setUp()
        self.stand_in("notify-send", f'printf "%s\\0" "$@" > "{self.dir}/argv"\n'
                                     f'printf "%s" "$DBUS_SESSION_BUS_ADDRESS" > "{self.dir}/bus-seen"\n')

    def notified(self):
        with open(os.path.join(self.dir, "argv"), "rb") as file:
            argv = file.read().split(b"\0")[:-1]
        with open(os.path.join(self.dir, "bus-seen"), "rb") as file:
            return argv, file.read()

    def test_the_summary_is_text_and_the_body_escaped_markup(self):
        cases = [
            (b"ANNA", b"why", b"ANNA", b"why"),
            (HOSTILE[4][0], HOSTILE[4][1], b"CTL    [31mRED ", b"     end"),
            (HOSTILE[5][0], HOSTILE[5][1], b"-n --help", b'&lt;/b&gt;&lt;a href="x"&gt;&amp;amp;&lt;script&gt;'),
            (HOSTILE[1][0], HOSTILE[1][1], b"ANNA \nBcc: evil@example.org", b"help \nBcc: x\n.\nSubject: spoof"),
        ]
        for caller, reason, summary, body in cases:
            with self.subTest(caller=caller):
                result = self.run_alert("quendrix-desktop", "3", caller, reason, DBUS_SESSION_BUS_ADDRESS="unix:path=/x",
                                        QUENDRIX_ANSWER_URL=ANSWER_URL + "?a&b")
                self.assertEqual(result.returncode, 0, result.stderr)
                argv, bus = self.notified()
                self.assertEqual(argv, [b"--urgency=critical", b"--app-name=QUENDRIx", b"--icon=call-start", b"--",
                                        b"QUENDRIx node 3: " + summary + b" pages you",
                                        body + b"\nAnswer: " + ANSWER_URL.encode() + b"?a&amp;b"])
                self.assertEqual(bus, b"unix:path=/x")
        for caller, reason in HOSTILE:
            result = self.run_alert("quendrix-desktop", "3", self.hostile(caller), self.hostile(reason),
                                    DBUS_SESSION_BUS_ADDRESS="unix:path=/x")
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_message_is_its_own_summary_with_its_lines_as_escaped_markup(self):
        result = self.run_alert("quendrix-desktop", "3", HOSTILE[4][0], b"why", message=hostile_message(HOSTILE[5][1]),
                                DBUS_SESSION_BUS_ADDRESS="unix:path=/x")
        self.assertEqual(result.returncode, 0, result.stderr)
        argv, _ = self.notified()
        self.assertEqual(argv[4:], [b"QUENDRIx node 3: CTL    [31mRED  left a message",
                                    b'why\ncall me back\n&lt;/b&gt;&lt;a href="x"&gt;&amp;amp;&lt;script&gt;'])
        self.assertFailed(self.run_alert("quendrix-desktop", "3", b"A", b"B", DBUS_SESSION_BUS_ADDRESS="unix:path=/x",
                                         QUENDRIX_EVENT="message"), "usage:")

    def test_finds_the_session_bus_of_its_user(self):
        self.assertFailed(self.run_alert("quendrix-desktop", "3", b"A", b"B"), "no session bus at " + self.dir + "/bus")
        bus = socket.socket(socket.AF_UNIX)
        bus.bind(os.path.join(self.dir, "bus"))
        self.addCleanup(bus.close)
        self.assertTrue(stat.S_ISSOCK(os.stat(os.path.join(self.dir, "bus")).st_mode))
        result = self.run_alert("quendrix-desktop", "3", b"A", b"B")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.notified()[1], f"unix:path={self.dir}/bus".encode())

    def test_failures(self):
        self.stand_in("notify-send", "exit 1\n")
        self.assertFailed(self.run_alert("quendrix-desktop", "3", b"A", b"B", DBUS_SESSION_BUS_ADDRESS="unix:path=/x"),
                          "notify-send failed (exit status 1)")
        self.stand_in("notify-send", "exec sleep 30\n")
        self.assertFailed(self.run_alert("quendrix-desktop", "3", b"A", b"B", DBUS_SESSION_BUS_ADDRESS="unix:path=/x",
                                         ALERT_TIMEOUT="1"), "notify-send gave no answer within 1 s")
        self.assertFailed(self.run_alert("quendrix-desktop", "x", b"A", b"B"), "the node is not a number")


if __name__ == "__main__":
    unittest.main()
