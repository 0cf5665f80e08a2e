#!/usr/bin/python3
"""The web console end to end: the real `quendrix web`, a real door whose caller is held here on a
socket pair, and Debian's Chromium driven through chromedriver.

Usage: console_test.py QUENDRIX_BINARY SOURCE_DIR SCREENSHOT_DIR
"""
import base64
import fcntl
import http.client
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import websocket
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from console_parts import WAIT, Door, Server, own_directories, start_browser, wait_for

BINARY, SOURCE, SHOTS = map(os.path.abspath, sys.argv[1:4]) if len(sys.argv) == 4 else (None, None, None)
CALLER = "CORIN ASHBY"  # the bundled example's DOOR.SYS
REASON = "Help with the file areas"


def drain(fd):
    """Reads a terminal's output until it closes, so its program never blocks on writing."""
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


def websocket_handshake(port, origin):
    """The status code the server answers a raw WebSocket upgrade with."""
    headers = {"Host": f"127.0.0.1:{port}", "Upgrade": "websocket", "Connection": "Upgrade",
               "Sec-WebSocket-Key": base64.b64encode(os.urandom(16)).decode(), "Sec-WebSocket-Version": "13",
               "Origin": origin}
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
    connection.request("GET", "/ws", headers=headers)
    status = connection.getresponse().status
    connection.close()
    return status


def in_module(browser, module, body, *args):
    """BODY (JavaScript) run with the page's ES module MODULE as `m` and ARGS as `args`; what it returns."""
    return browser.execute_async_script(
        "const args = [...arguments]; const done = args.pop(); const name = args.shift();"
        f"import(name).then((m) => done(((m, args) => {{ {body} }})(m, args)),"
        "                   (error) => done({failed: String(error)}));", f"/{module}", *args)


# What stands out of the window's width, outside the screen's own scrolling box.
WIDTH_FAULTS = """
const outside = [...document.querySelectorAll('body *')].filter((element) =>
    !element.parentElement.closest('.screen-box') && element.getClientRects().length > 0 &&
    element.getBoundingClientRect().right > innerWidth + 0.5);
return {scrollWidth: document.documentElement.scrollWidth, width: innerWidth,
        outside: outside.map((element) => element.id || element.className || element.tagName)};
"""
LONG_URL = "https://bbs.example.net/files/uploads/incoming/QUENDRIX-NIGHTLY-2027-01-03.zip"[:74]


ROWS_TEXT = "return [...document.querySelectorAll('#screen .row')].map(r => r.textContent)"


class WebConsole(unittest.TestCase):
    """One door, one server, one browser; the tests run in the order of their names."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quendrix-web-test-")
        cls.env = own_directories(cls.scratch)
        os.makedirs(SHOTS, exist_ok=True)
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.server = Server(BINARY, SOURCE, cls.env)
        cls.addClassCleanup(lambda: cls.server.stop())
        cls.door = Door(BINARY, SOURCE, cls.env)
        cls.addClassCleanup(cls.door.stop)
        cls.browser = start_browser(os.path.join(cls.scratch, "profile"), 1280, 800)
        cls.addClassCleanup(cls.browser.quit)

    def shot(self, name, browser=None):
        (browser or self.browser).save_screenshot(os.path.join(SHOTS, f"web-{name}.png"))

    def row_text(self, door=None):
        """A door's row of the list as shown, "" when it has none (read at once: rows are replaced)."""
        return self.browser.execute_script(
            "const row = document.querySelector(`#doors tr[data-pid='${arguments[0]}']`);"
            "return row ? row.innerText : ''", (door or self.door).process.pid)

    def banner_entry(self, door=None, browser=None):
        """A door's page in the banner as shown, "" when the banner has none (another door of this user, in
        /tmp/quendrix-USER, may page at the same time)."""
        return (browser or self.browser).execute_script(
            "const entry = document.querySelector(`#banner-pages li[data-pid='${arguments[0]}']`);"
            "return entry && !document.getElementById('banner').hidden ? entry.innerText : ''",
            (door or self.door).process.pid)

    def banner_shows_this_door(self):
        return self.banner_entry() != ""

    def sign_in(self, browser, name="sysop", address=None):
        """BROWSER paired through a new pairing address of NAME (or ADDRESS)."""
        browser.get(address or self.server.pair(name))
        wait_for(lambda: browser.find_element(By.ID, "connection").text == "Connected", f"{name} signed in")

    def phone(self, name, width=390, height=844, sysop="sysop"):
        """A phone's browser with touch, signed in as SYSOP (None: not signed in)."""
        phone = start_browser(os.path.join(self.scratch, name), width, height)
        self.addCleanup(phone.quit)
        phone.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                              {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        phone.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        if sysop:
            self.sign_in(phone, sysop)
        return phone

    def assert_nothing_widens(self, browser):
        faults = browser.execute_script(WIDTH_FAULTS)
        self.assertLessEqual(faults["scrollWidth"], faults["width"], faults)
        self.assertEqual(faults["outside"], [], faults)

    def paging_door(self, reason, env=None):
        door = Door(BINARY, SOURCE, env or self.env)
        self.addCleanup(door.stop)
        door.wait_for_reason_prompt()
        door.type(reason + "\r")
        wait_for(lambda: "paging" in self.row_text(door), f"the page {reason!r} in the list")
        return door

    def alerted_door(self, reason):
        """A door that pages with an alert, and the alert's link to answer it."""
        link = os.path.join(tempfile.mkdtemp(dir=self.scratch), "link")
        alert = link + ".sh"
        with open(alert, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$QUENDRIX_ANSWER_URL\" > {link}.new && mv {link}.new {link}\n")
        os.chmod(alert, 0o700)
        door = self.paging_door(reason, dict(self.env, QUENDRIX_PAGE_ALERT=alert, QUENDRIX_WEB_URL=self.server.origin))
        wait_for(lambda: os.path.exists(link), "the alert's link")
        with open(link) as text:
            address = text.read().strip()
        self.assertRegex(address, rf"^{self.server.origin}/door/{door.process.pid}#answer=\S+$")
        return door, address

    def view(self, browser, door):
        browser.find_element(By.CSS_SELECTOR, f"#doors tr[data-pid='{door.process.pid}'] button.view").click()
        wait_for(lambda: any(row.strip() for row in self.screen_rows(browser)), "the door's screen")

    def screen_rows(self, browser=None):
        return (browser or self.browser).execute_script(ROWS_TEXT)

    def test_01_the_console_lists_the_door_and_its_page_reaches_the_banner(self):
        self.sign_in(self.browser, address=self.server.pairing)
        self.assertEqual(self.browser.current_url, self.server.origin + "/", "the code leaves the address bar")
        self.assertTrue(self.browser.execute_script("return localStorage.getItem('quendrix.session')"))
        self.assertEqual(self.browser.find_element(By.ID, "signed-in").text, "Signed in as sysop")
        wait_for(lambda: CALLER in self.row_text(), "the door in the list")
        wait_for(lambda: "waiting for a reason" in self.row_text(), "the door waiting for a reason")
        self.door.wait_for_reason_prompt()
        self.assertEqual(self.banner_entry(), "")
        self.browser.find_element(By.ID, "sound").click()  # the gesture the browser wants before audio

        self.door.type(REASON + "\r")
        wait_for(lambda: f"paging: {REASON}" in self.row_text(), "the page with its reason in the list")
        entry = wait_for(self.banner_entry, "the banner")
        self.assertIn(CALLER, entry)
        self.assertIn(REASON, entry)
        self.assertIn("node 1", entry)
        if len(self.browser.find_elements(By.CSS_SELECTOR, "#banner-pages li")) == 1:
            self.assertEqual(self.browser.title, f"PAGE node 1: {CALLER}")
        self.assertEqual(in_module(self.browser, "alerts.js",
                                   "return [localStorage.getItem('quendrix.sound'), m.sound.context.state]"),
                         ["on", "running"])
        self.shot("page-banner")

    def test_02_a_request_without_the_session_sees_no_caller(self):
        for path in ["/", f"/door/{self.door.process.pid}", "/ws"]:
            response, body = self.server.request(path)
            text = body.decode("utf-8", "replace")
            self.assertNotIn(CALLER, text, path)
            self.assertNotIn(REASON, text, path)
            self.assertNotIn("CORIN", text.upper(), path)
        # A made-up session, and the start's pairing code that the browser used already.
        for first in [{"type": "hello", "session": "0" * 64}, {"type": "pair", "code": self.server.code(self.server.pairing)}]:
            with self.subTest(first=first["type"]):
                ws = websocket.create_connection(f"ws://127.0.0.1:{self.server.port}/ws", origin=self.server.origin,
                                                 timeout=WAIT)
                ws.send(json.dumps(first))
                received = []
                try:
                    while True:
                        received.append(ws.recv())
                except (websocket.WebSocketException, OSError):
                    pass
                ws.close()
                self.assertEqual(json.loads(received[0])["type"], "signin", received)
                self.assertNotIn("CORIN", "".join(map(str, received)).upper())

    def test_03_a_websocket_from_another_origin_is_refused(self):
        self.assertEqual(websocket_handshake(self.server.port, self.server.origin), 101, "the server's own origin")
        for origin in ["http://evil.example", f"http://127.0.0.1:{self.server.port + 1}", "null"]:
            with self.subTest(origin=origin):
                self.assertEqual(websocket_handshake(self.server.port, origin), 403)

    def test_04_answer_opens_the_chat_and_keys_go_both_ways(self):
        wait_for(self.banner_shows_this_door, "the banner")
        self.browser.find_element(By.CSS_SELECTOR,
                                  f"#banner-pages li[data-pid='{self.door.process.pid}'] button.answer").click()
        self.assertEqual(self.browser.execute_script("return document.activeElement.id"), "screen",
                         "the keyboard is on the door's screen")
        wait_for(lambda: "in chat" in self.row_text(), "the chat in the list")
        wait_for(lambda: any("Hello! The sysop is here." in row for row in self.screen_rows()),
                 "the chat screen in the browser's cells")
        self.assertEqual(self.banner_entry(), "")

        mark = len(self.door.shown())
        self.browser.find_element(By.ID, "screen").send_keys("Hi Corin, the sysop typing")
        wait_for(lambda: "Hi Corin, the sysop typing" in self.door.shown()[mark:], "the browser's keys at the caller")
        self.door.type("thanks for coming")
        wait_for(lambda: any("thanks for coming" in row for row in self.screen_rows()),
                 "the caller's keys in the browser's cells")
        self.shot("chat")

    def test_05_scroll_lock_from_the_page(self):
        switch = self.browser.find_element(By.ID, "scrolllock")
        before = switch.get_attribute("aria-pressed")
        switch.click()
        wait_for(lambda: switch.get_attribute("aria-pressed") != before, "Scroll Lock switched by the door")
        status = self.browser.execute_script("return document.querySelector('#screen .status').textContent")
        self.assertIn("Scroll Lock: on" if before == "false" else "Scroll Lock: off", status)
        switch.click()
        wait_for(lambda: switch.get_attribute("aria-pressed") == before, "Scroll Lock switched back")

    def test_07_the_alert_link_on_a_phone_answers_and_shows_the_whole_screen(self):
        second, link = self.alerted_door("Call me back on the phone")
        # A browser never paired: it says how to pair, and once paired shows the door with its Answer.
        stranger = self.phone("stranger", sysop=None)
        stranger.get(link)
        sign_in = stranger.find_element(By.ID, "sign-in")
        wait_for(sign_in.is_displayed, "how to pair this browser")
        self.assertIn("quendrix web --pair", sign_in.text)
        self.assertTrue(stranger.find_element(By.ID, "sign-in-door").is_displayed())
        self.assertFalse(stranger.find_element(By.ID, "door-view").is_displayed(), "nothing of the door yet")
        self.assertEqual(stranger.current_url, f"{self.server.origin}/door/{second.process.pid}", "the code is gone")
        self.shot("phone-not-paired", stranger)
        self.sign_in(stranger, "stranger")
        wait_for(lambda: stranger.current_url.endswith(f"/door/{second.process.pid}"), "the linked door once paired")
        self.assertTrue(stranger.find_element(By.ID, "door-view").is_displayed())
        wait_for(lambda: self.banner_entry(second, stranger), "its page with its Answer")
        # A bare link shows the door and answers nothing.
        phone = self.phone("phone")
        phone.get(f"{self.server.origin}/door/{second.process.pid}")
        wait_for(lambda: "paging" in phone.find_element(By.ID, "door-title").text, "the bare link's door")
        time.sleep(1)
        self.assertIn("paging", self.row_text(second), "a bare link answers nothing")
        phone.get(link)
        wait_for(lambda: "in chat" in self.row_text(second), "the page answered by opening the alert's link")
        second.wait_for_chat()
        wait_for(lambda: any("Hello! The sysop is here." in row for row in self.screen_rows(phone)),
                 "the door's screen on the phone")
        box = phone.execute_script("""
            const rows = document.querySelectorAll('#screen .row');
            const first = rows[0].children[0].getBoundingClientRect();
            const last = rows[24].children[79].getBoundingClientRect();
            const status = rows[25].getBoundingClientRect();
            return {left: first.left, top: first.top, right: last.right, bottom: last.bottom,
                    statusBottom: status.bottom, width: innerWidth, height: innerHeight,
                    scrollWidth: document.documentElement.scrollWidth,
                    font: parseFloat(getComputedStyle(document.getElementById('screen')).fontSize)};""")
        self.shot("phone", phone)
        self.assertEqual((box["width"], box["height"]), (390, 844))
        self.assertGreaterEqual(box["left"], 0, box)
        self.assertGreaterEqual(box["top"], 0, box)
        self.assertLessEqual(box["right"], box["width"], box)
        self.assertLessEqual(box["statusBottom"], box["height"], box)
        self.assertLessEqual(box["scrollWidth"], box["width"], "nothing to scroll sideways")
        self.assertGreaterEqual(box["font"], 7, "legible")

        # The phone's row of keys and its field reach the door as the keyboard's keys do.
        cursor_row = ("const cell = document.querySelector('#screen .cursor');"
                      "return [...document.querySelectorAll('#screen .row')].indexOf(cell?.parentElement)")
        row = wait_for(lambda: phone.execute_script(cursor_row) + 1, "the cursor on the phone") - 1
        phone.find_element(By.CSS_SELECTOR, 'button[data-key="Enter"]').click()
        wait_for(lambda: phone.execute_script(cursor_row) == row + 1, "the sysop's cursor on the next line")
        mark = len(second.shown())
        phone.find_element(By.ID, "phone-input").send_keys("from the phone")
        wait_for(lambda: "from the phone" in second.shown()[mark:], "the field's keys at the caller")

    def attach(self):
        """`quendrix attach` of the first door in a terminal of its own; its process."""
        terminal, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 26, 80, 0, 0))
        env = dict(self.env, TERM="xterm-256color")
        socket_path = os.path.join(self.env["XDG_RUNTIME_DIR"], "quendrix", f"{self.door.process.pid}.sock")
        attach = subprocess.Popen([BINARY, "attach", socket_path], stdin=slave, stdout=slave, stderr=slave, env=env,
                                  start_new_session=True,
                                  preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.addCleanup(os.close, terminal)
        self.addCleanup(lambda: (attach.kill(), attach.wait()))
        threading.Thread(target=lambda: drain(terminal), daemon=True).start()
        return attach

    def test_06_a_terminal_attach_takes_over_and_the_browser_takes_it_back(self):
        self.attach()
        notice = self.browser.find_element(By.ID, "door-notice")
        wait_for(lambda: "took this door's console over" in notice.text, "the take-over shown")
        self.shot("taken")
        self.browser.find_element(By.ID, "take-back").click()
        wait_for(lambda: not notice.is_displayed(), "the console taken back")
        mark = len(self.door.shown())
        self.browser.find_element(By.ID, "screen").send_keys(Keys.ENTER, "back in the browser")
        wait_for(lambda: "back in the browser" in self.door.shown()[mark:], "the browser's keys at the caller again")

        # The terminal lets go by itself: the notice of its take-over goes, and the screen is the browser's again.
        attach = self.attach()
        wait_for(lambda: "took this door's console over" in notice.text, "the second take-over shown")
        attach.terminate()
        wait_for(lambda: not notice.is_displayed(), "the stale notice gone")
        mark = len(self.door.shown())
        self.browser.find_element(By.ID, "screen").send_keys(" and again")
        wait_for(lambda: " and again" in self.door.shown()[mark:], "the browser's keys at the caller once more")

    def test_08_the_end_of_the_door_is_shown_and_the_page_is_in_the_list(self):
        self.door.caller.shutdown(socket.SHUT_RDWR)  # the caller hangs up
        notice = self.browser.find_element(By.ID, "door-notice")
        wait_for(lambda: "ended" in notice.text, "the end of the door on its screen")
        self.assertTrue(self.browser.find_element(By.ID, "screen").is_displayed(), "its last screen stays")
        wait_for(lambda: self.row_text() == "", "the door gone from the list")
        rows = self.browser.execute_script(
            "return [...document.querySelectorAll('#pages tbody tr')].map(row => row.innerText)")
        ours = [row for row in rows if CALLER in row and REASON in row]
        self.assertTrue(ours, "the page in the last pages")
        self.assertTrue(ours[0].endswith("answered by sysop"), ours[0])  # this browser's sysop answered it
        self.shot("ended")

    def test_09_keys_and_frames_as_the_terminal_view_has_them(self):
        # The key cases that the server's key table is tried with: the page sends each by its name.
        with open(os.path.join(SOURCE, "tests", "data", "web_keys.json"), encoding="utf-8") as data:
            cases = json.load(data)
        for case in cases["keys"] + cases["scrollLock"]:
            with self.subTest(key=case["name"]):
                event = {"key": case["key"], "shiftKey": case["shift"], "ctrlKey": case["ctrl"], "altKey": case["alt"]}
                sent = in_module(self.browser, "keys.js", "return m.keyMessage(args[0])", event)
                if sent is None:
                    self.assertIsNone(case.get("code"), "a key of the PC goes to the server")
                else:
                    self.assertEqual(sent, {"type": "key", "key": case["key"], "shift": case["shift"],
                                            "ctrl": case["ctrl"], "alt": case["alt"]})
                if len(case["key"]) == 1 and not case["ctrl"] and not case["alt"]:
                    self.assertEqual(in_module(self.browser, "keys.js", "return m.typable(args[0])", case["key"]),
                                     case.get("code") is not None, "typed only when the caller can see it")

        # The frame cases that the C++ decoder is tried with: the page decodes each the same way.
        with open(os.path.join(SOURCE, "tests", "data", "attach_frames.json"), encoding="utf-8") as data:
            frames = json.load(data)["frames"]
        for case in frames:
            with self.subTest(frame=case["name"]):
                self.assertEqual(in_module(self.browser, "screen.js", "return m.decodeFrame(new Uint8Array(args[0]))",
                                           list(bytes.fromhex(case["payload"]))), case["decoded"])

        # A decoded frame drawn: the cells' colours, blink, glyph, the status row and the cursor.
        drawn = in_module(self.browser, "screen.js", """
            const screen = new m.Screen(document.createElement('div'));
            screen.draw(m.decodeFrame(new Uint8Array(args[0])));
            return {first: screen.cells[0].className, last: screen.cells[1999].className,
                    glyph: screen.cells[1999].textContent, status: screen.statusText,
                    cursor: screen.cells[3 * 80 + 5].classList.contains('cursor')};""",
                          list(bytes.fromhex(frames[0]["payload"])))
        self.assertEqual(frames[0]["name"], "two cells, a status and a cursor")
        self.assertEqual(drawn, {"first": "f15 b1 blink", "last": "f4 b7", "glyph": "\u2588",
                                 "status": "Scroll Lock: on ", "cursor": True})

    def test_10_the_page_broke_no_rule_of_its_own(self):
        faults = [entry["message"] for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"
                  and ("Uncaught" in entry["message"] or "Content Security" in entry["message"])]
        self.assertEqual(faults, [], "no script error, nothing the page's Content-Security-Policy refused")

    def test_11_a_lost_server_is_told_and_the_page_comes_back_to_it(self):
        port = self.server.port
        connection = self.browser.find_element(By.ID, "connection")
        self.server.stop()
        wait_for(lambda: "lost" in connection.text, "the lost connection told")
        time.sleep(5)  # a console down for a while: the page tries again and again meanwhile
        type(self).server = Server(BINARY, SOURCE, self.env, port)
        back = time.monotonic()
        wait_for(lambda: connection.text == "Connected", "the page signed in again by itself", timeout=5)
        self.assertLess(time.monotonic() - back, 5)


    def test_12_two_pages_on_a_phone_each_in_the_banner_oldest_first_and_nothing_widens_the_page(self):
        phone = self.phone("phone-pages")
        # The later door pages first: the banner's order is the pages' age, not the doors'.
        later_first = Door(BINARY, SOURCE, self.env)
        self.addCleanup(later_first.stop)
        tab = self.paging_door("Tab\tthere please")
        later_first.wait_for_reason_prompt()
        time.sleep(1.1)  # a page's start is told in whole seconds
        later_first.type(LONG_URL + "\r")
        for browser in (phone, self.browser):
            wait_for(lambda: self.banner_entry(later_first, browser) and self.banner_entry(tab, browser),
                     "both pages in the banner")
            pids = browser.execute_script(
                "return [...document.querySelectorAll('#banner-pages li')].map((entry) => Number(entry.dataset.pid))")
            self.assertEqual([pid for pid in pids if pid in (tab.process.pid, later_first.process.pid)],
                             [tab.process.pid, later_first.process.pid], "oldest first")
            self.assertIn(LONG_URL, self.banner_entry(later_first, browser).replace("\n", ""))
            self.assertIn("Tab there please", self.banner_entry(tab, browser), "a Tab shows as a blank")
            self.assert_nothing_widens(browser)
            for pid in (tab.process.pid, later_first.process.pid):
                answer = browser.find_element(By.CSS_SELECTOR, f"#banner-pages li[data-pid='{pid}'] button.answer")
                self.assertTrue(answer.is_displayed())
                self.assertLessEqual(answer.rect["x"] + answer.rect["width"],
                                     browser.execute_script("return innerWidth"), "the Answer on the screen")
        # Another door of this user may page too, or have missed pages: only the form is ours to know.
        self.assertRegex(phone.title, r"^(\(\d+ unanswered\) )?PAGE node 1: .* \(\+\d+ more\)$")
        self.shot("phone-two-pages", phone)
        phone.execute_script("document.querySelector('#doors').scrollIntoView()")
        self.shot("phone-long-reason", phone)

    def test_13_the_screen_fills_a_phone_held_sideways_and_grows_on_a_switch(self):
        door = Door(BINARY, SOURCE, self.env)
        self.addCleanup(door.stop)
        door.wait_for_reason_prompt()
        viewport = self.browser.find_element(By.CSS_SELECTOR, "meta[name=viewport]").get_attribute("content")
        self.assertNotIn("user-scalable", viewport, "pinch is not blocked")
        self.assertNotIn("maximum-scale", viewport, "pinch is not blocked")
        sideways = self.phone("sideways", 844, 390)
        sideways.find_element(By.CSS_SELECTOR, f"#doors tr[data-pid='{door.process.pid}'] button.view").click()
        wait_for(lambda: any("Every page is logged" in row for row in self.screen_rows(sideways)), "the door's screen")
        width = sideways.execute_script("return document.getElementById('screen').getBoundingClientRect().width")
        self.assertGreaterEqual(width, 0.9 * 844, "the screen fills the width")
        self.shot("phone-sideways", sideways)
        self.assertEqual(sideways.execute_script("return getComputedStyle(document.getElementById('screen')).touchAction"),
                         "auto", "pinch is not blocked")

        phone = self.phone("enlarged")
        phone.find_element(By.CSS_SELECTOR, f"#doors tr[data-pid='{door.process.pid}'] button.view").click()
        font = "return parseFloat(getComputedStyle(document.getElementById('screen')).fontSize)"
        fitted = wait_for(lambda: phone.execute_script(font), "the fitted screen")
        switch = phone.find_element(By.ID, "screen-size")
        sizes = []
        for _ in range(3):
            switch.click()
            sizes.append(phone.execute_script(font))
            self.assert_nothing_widens(phone)
            if len(sizes) == 1:
                self.shot("phone-enlarged", phone)
        self.assertGreaterEqual(sizes[0], 1.4 * fitted, sizes)
        self.assertGreaterEqual(sizes[1], 1.9 * fitted, sizes)
        self.assertAlmostEqual(sizes[2], fitted, delta=0.2, msg="and back to the fitted size")

    def test_14_a_lost_connection_is_plain_stops_the_timers_and_refuses_keys_visibly(self):
        door = Door(BINARY, SOURCE, self.env)
        self.addCleanup(door.stop)
        door.wait_for_reason_prompt()
        phone = self.phone("offline")
        phone.find_element(By.CSS_SELECTOR, f"#doors tr[data-pid='{door.process.pid}'] button.view").click()
        wait_for(lambda: any("Every page is logged" in row for row in self.screen_rows(phone)), "the door's screen")
        since = f"return document.querySelector(`#doors tr[data-pid='{door.process.pid}'] .since`).textContent"
        port = self.server.port
        self.server.stop()
        connection = phone.find_element(By.ID, "connection")
        wait_for(lambda: "Disconnected" in connection.text and "Reconnecting" in connection.text,
                 "the lost connection told")
        self.assertTrue(phone.execute_script("return document.body.classList.contains('offline')"))
        shown = phone.execute_script(since)
        time.sleep(2.2)
        self.assertEqual(phone.execute_script(since), shown, "the door's time stopped")
        field = phone.find_element(By.ID, "phone-input")
        field.send_keys("kept")
        refused = phone.find_element(By.ID, "key-refused")
        wait_for(refused.is_displayed, "the refusal shown")
        self.assertIn("disconnected", refused.text)
        self.assertEqual(field.get_attribute("value"), "kept", "what was typed stays in the field")
        self.shot("phone-disconnected", phone)

        type(self).server = Server(BINARY, SOURCE, self.env, port)
        wait_for(lambda: phone.find_element(By.ID, "connection").text == "Connected", "the phone back by itself",
                 timeout=5)
        self.assertFalse(phone.execute_script("return document.body.classList.contains('offline')"))

    def test_15_the_favicon_is_the_consoles_own(self):
        href = self.browser.find_element(By.CSS_SELECTOR, "link[rel=icon]").get_attribute("href")
        self.assertEqual(href, f"{self.server.origin}/favicon.svg")
        response, body = self.server.request("/favicon.svg")
        self.assertEqual(response.status, 200)
        self.assertTrue(response.getheader("Content-Type").startswith("image/svg+xml"))
        with open(os.path.join(SOURCE, "web", "favicon.svg"), "rb") as ours:
            self.assertEqual(body, ours.read())


    def test_16_a_used_pairing_address_says_how_to_pair(self):
        used = self.server.pair("sysop")
        self.sign_in(self.phone("first-user", sysop=None), address=used)
        fresh = self.phone("used-address", sysop=None)
        fresh.get(used)
        sign_in = fresh.find_element(By.ID, "sign-in")
        wait_for(sign_in.is_displayed, "how to pair this browser")
        self.assertIn("quendrix web --pair", sign_in.text)
        self.assertIn("Not signed in", fresh.find_element(By.ID, "connection").text)
        self.assertFalse(fresh.execute_script("return localStorage.getItem('quendrix.session')"))
        self.assertEqual(fresh.current_url, self.server.origin + "/", "the code is gone from the address bar")
        self.shot("phone-used-address", fresh)

    def test_17_missed_pages_say_how_and_count_in_the_title_until_seen(self):
        self.paging_door("Is anybody there?")  # rings out
        called_off = self.paging_door("Never mind, found it")
        called_off.type(" ")  # the caller calls the page off
        phone = self.phone("missed")
        outcomes = ("return [...document.querySelectorAll('#pages tbody tr')]"
                    ".map((row) => [row.cells[3].textContent, row.cells[4].textContent, row.classList.contains('unseen')])")
        expected = {"Is anybody there?": "missed", "Never mind, found it": "called off by the caller"}

        def ours():
            return {reason: (outcome, unseen) for reason, outcome, unseen in phone.execute_script(outcomes)
                    if reason in expected}
        wait_for(lambda: {reason: outcome for reason, (outcome, _) in ours().items()} == expected,
                 "the pages' outcomes", timeout=30)  # a page rings about 15 s before it is missed
        self.assertTrue(all(unseen for _, unseen in ours().values()), ours())
        unseen = phone.execute_script("return document.querySelectorAll('#pages tr.unseen').length")
        self.assertGreaterEqual(unseen, 2)
        self.assertTrue(phone.title.startswith(f"({unseen} unanswered) "), phone.title)
        self.shot("phone-missed", phone)
        phone.find_element(By.ID, "pages").click()  # the sysop looks
        wait_for(lambda: not phone.title.startswith("("), "the count gone once seen")
        phone.refresh()
        wait_for(lambda: phone.find_element(By.ID, "connection").text == "Connected", "the phone back")
        wait_for(lambda: ours(), "the pages again")
        self.assertFalse(phone.title.startswith("("), "seen stays seen")

    def test_18_a_link_to_an_ended_door_says_when_and_how_it_ended(self):
        gone = Door(BINARY, SOURCE, self.env)
        self.addCleanup(gone.stop)
        gone.wait_for_reason_prompt()
        gone.caller.shutdown(socket.SHUT_RDWR)  # hung up before paging
        gone.process.wait(WAIT)
        wait_for(lambda: self.row_text(gone) == "", "the door gone from the list")
        self.browser.get(f"{self.server.origin}/door/{gone.process.pid}")
        notice = self.browser.find_element(By.ID, "door-notice")
        wait_for(lambda: "This door ended at " in notice.text, "the end told")
        self.assertIn("its caller did not page", notice.text)
        self.assertIn("(ended)", self.browser.find_element(By.ID, "door-title").text)
        for part in ("screen", "phone-keys"):
            self.assertFalse(self.browser.find_element(By.ID, part).is_displayed(), f"no {part} of a door long gone")
        self.shot("ended-link")

    def test_18b_a_link_to_no_door_of_this_sysop_says_so_beside_the_screen(self):
        self.browser.get(f"{self.server.origin}/door/{os.getpid()}")  # a process, but no door
        notice = self.browser.find_element(By.ID, "door-notice")
        wait_for(lambda: f"no door of yours runs as {os.getpid()}" in notice.text, "the refusal beside the screen")
        self.assertEqual(self.browser.find_element(By.ID, "connection").text, "Connected")

    def test_19_two_browsers_on_one_door_each_see_who_else_views_it(self):
        door = Door(BINARY, SOURCE, self.env)
        self.addCleanup(door.stop)
        door.wait_for_reason_prompt()
        alice, bob = self.phone("alice", sysop="alice"), self.phone("bob", sysop="bob")
        for browser in (alice, bob):
            self.view(browser, door)
        for browser, other in ((alice, "bob"), (bob, "alice")):
            viewers = browser.find_element(By.ID, "door-viewers")
            wait_for(lambda: viewers.is_displayed() and other in viewers.text, f"{other} named as viewing it too")
            self.assertEqual(viewers.text, f"Also viewing this door: {other}")

    def test_20_doors_waiting_for_a_caller_show_node_dash_and_their_line(self):
        ports = []
        for _ in range(2):
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                ports.append(probe.getsockname()[1])
        doors = []
        for port in ports:
            directory = tempfile.mkdtemp(dir=self.scratch)
            shutil.copytree(os.path.join(SOURCE, "examples"), directory, dirs_exist_ok=True)
            door = subprocess.Popen([BINARY], cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True,
                                    env=dict(self.env, QUENDRIX_DRIVE_C=directory,
                                             QUENDRIX_COM1=f"listen:127.0.0.1:{port}"))
            self.addCleanup(lambda door=door: (door.kill(), door.wait()))
            doors.append(door)
        self.browser.get(self.server.origin + "/")
        node = "return document.querySelector(`#doors tr[data-pid='${arguments[0]}'] td`)?.innerText ?? ''"
        shown = [wait_for(lambda: self.browser.execute_script(node, door.pid), "the waiting door") for door in doors]
        for text, port in zip(shown, ports):
            self.assertRegex(text, rf"^-\s", "node - while waiting")
            self.assertIn(str(port), text, "its line tells it apart")
        self.assertNotEqual(shown[0], shown[1])

    def test_21_reply_on_a_phone_sends_a_ready_reply_that_the_caller_sees_while_the_page_rings(self):
        door = self.paging_door("Are you there?")
        phone = self.phone("replier")
        row = f"#doors tr[data-pid='{door.process.pid}']"
        wait_for(lambda: phone.find_elements(By.CSS_SELECTOR, f"{row} button.reply"), "Reply beside Answer")
        self.assertTrue(phone.find_elements(By.CSS_SELECTOR, f"#banner-pages li[data-pid='{door.process.pid}'] button.reply"),
                        "the banner's page has its Reply too")
        phone.find_element(By.CSS_SELECTOR, f"{row} button.reply").click()
        self.assertEqual(phone.execute_script("return document.activeElement.id"), "reply-input", "the cursor in the field")
        ready = phone.find_elements(By.CSS_SELECTOR, "#ready-replies button")
        self.assertEqual([button.text for button in ready], ["Back in 5 minutes", "On my way", "Not now: leave a message"])
        ready[1].click()
        field = phone.find_element(By.ID, "reply-input")
        self.assertEqual(field.get_attribute("value"), "On my way")
        self.assertEqual(phone.execute_script("return document.activeElement.id"), "reply-input", "the keyboard stays up")
        wait_for(lambda: any(row.strip() for row in self.screen_rows(phone)), "the door's screen beside the field")
        self.assert_nothing_widens(phone)
        self.shot("reply-field", phone)
        mark = len(door.shown())
        field.send_keys(Keys.ENTER)
        wait_for(lambda: "On my way" in door.shown()[mark:], "the reply at the caller")
        wait_for(lambda: self.screen_rows(phone)[18].strip() == "On my way", "the reply on the page row of the sysop's screen")
        self.assertFalse(phone.find_element(By.ID, "reply").is_displayed(), "the field is put away once sent")
        self.assertIn("paging", self.row_text(door), "a reply opens no chat")
        self.shot("reply-sent", phone)

    def test_22_co_sysops_see_whose_reply_went_and_whose_answer_took_the_chat(self):
        reason = "Which of you is there?"
        door = self.paging_door(reason)
        alice, bob = self.phone("alice-co", sysop="alice"), self.phone("bob-co", sysop="bob")
        row = f"#doors tr[data-pid='{door.process.pid}']"
        state = f"return document.querySelector(`{row} td:nth-child(3)`)?.innerText ?? ''"
        for browser in (alice, bob):
            wait_for(lambda browser=browser: browser.find_elements(By.CSS_SELECTOR, f"{row} button.reply"), "the page")
        bob.find_element(By.CSS_SELECTOR, f"{row} button.reply").click()
        bob.find_element(By.ID, "reply-input").send_keys("Back in 5 minutes" + Keys.ENTER)
        wait_for(lambda: "bob replied: Back in 5 minutes" in alice.execute_script(state), "bob's reply named to alice")
        self.assertIn("bob replied: Back in 5 minutes", self.banner_entry(door, alice), "and in her banner")
        wait_for(lambda: "Back in 5 minutes" in door.shown(), "the reply at the caller")
        self.assertNotIn("bob", door.shown(), "the caller gets the reply without the name")

        alice.find_element(By.CSS_SELECTOR, f"{row} button.answer").click()
        wait_for(lambda: "answered by alice" in bob.execute_script(state), "alice's answer named to bob")
        door.wait_for_chat()
        page = ("return [...document.querySelectorAll('#pages tbody tr')].map(r => r.innerText)"
                ".find(t => t.includes(arguments[0])) ?? ''")
        wait_for(lambda: "answered by alice" in bob.execute_script(page, reason), "the page says whose answer it was")
        self.shot("co-sysops", bob)

    def test_23_a_callers_message_is_listed_with_its_page_marked_until_read(self):
        reason = "Left a note"
        door = self.paging_door(reason, dict(self.env, QUENDRIX_UNANSWERED="message"))
        row = f"#doors tr[data-pid='{door.process.pid}']"
        self.browser.find_element(By.CSS_SELECTOR, f"{row} button.reply").click()
        self.browser.find_element(By.ID, "reply-input").send_keys("Not now: leave a message" + Keys.ENTER)
        wait_for(lambda: "Leave the sysop a message" in door.shown(), "the caller asked for a message")
        door.type("Call me <b>back</b>\r\tafter nine\r\r")
        page = ("return [...document.querySelectorAll('#pages tbody tr')].find(r => r.innerText.includes(arguments[0]))"
                "?.outerHTML ?? ''")
        wait_for(lambda: "message-unread" in self.browser.execute_script(page, reason), "the message, marked unread")
        lines = self.browser.execute_script(
            "return [...[...document.querySelectorAll('#pages tbody tr')].find(r => r.innerText.includes(arguments[0]))"
            ".querySelectorAll('.message span')].map(s => s.textContent)", reason)
        self.assertEqual(lines, ["Call me <b>back</b>", " after nine"], "each line as text, a Tab a blank")
        self.shot("message-unread")
        self.browser.find_element(By.XPATH, f"//tr[contains(., '{reason}')]//button[contains(@class, 'read')]").click()
        wait_for(lambda: "message-unread" not in self.browser.execute_script(page, reason), "the message read")
        self.assertIn("Call me <b>back</b>", self.browser.execute_script(page, reason).replace("&lt;", "<").replace("&gt;", ">"))

    def test_24_a_watching_sysop_takes_the_chat_over_with_a_click_that_names_whom_from(self):
        door = self.paging_door("Whose chat is it?")
        alice, bob = self.phone("alice-take", sysop="alice"), self.phone("bob-take", sysop="bob")
        row = f"#doors tr[data-pid='{door.process.pid}']"
        state = f"return document.querySelector(`{row} td:nth-child(3)`)?.innerText ?? ''"
        wait_for(lambda: alice.find_elements(By.CSS_SELECTOR, f"{row} button.answer"), "alice's Answer")
        alice.find_element(By.CSS_SELECTOR, f"{row} button.answer").click()
        door.wait_for_chat()
        wait_for(lambda: "in chat (answered by alice)" in bob.execute_script(state), "alice's chat in bob's list")
        self.view(bob, door)
        take = bob.find_element(By.ID, "take-over")
        wait_for(take.is_displayed, "bob watching, with the button to take the chat over")
        self.assertEqual(take.text, "Take over from alice")
        self.assertEqual(bob.find_element(By.ID, "watch-text").text, "Answered by alice: you are watching this chat.")
        self.assertFalse(alice.find_element(By.ID, "watch").is_displayed(), "alice's own chat")

        mark = len(door.shown())
        field = bob.find_element(By.ID, "phone-input")
        field.send_keys("bob here")
        refused = bob.find_element(By.ID, "key-refused")
        wait_for(refused.is_displayed, "bob's keys refused visibly")
        self.assertEqual(refused.text, "Not sent: the chat is alice's. Take it over first.")
        self.assertEqual(field.get_attribute("value"), "bob here", "what was not sent stays in the field")
        self.assert_nothing_widens(bob)
        self.shot("watching", bob)
        take.click()
        wait_for(lambda: not bob.find_element(By.ID, "watch").is_displayed(), "the chat bob's")
        self.assertFalse(refused.is_displayed(), "the refusal goes with the watch")
        field.send_keys(", now")
        wait_for(lambda: "bob here, now" in door.shown()[mark:], "bob's keys at the caller, none lost")

        notice = alice.find_element(By.ID, "watch-text")
        wait_for(lambda: notice.is_displayed() and notice.text == "Taken over by bob: you are watching this chat.",
                 "alice told at once")
        self.assertEqual(alice.find_element(By.ID, "take-over").text, "Take over from bob")
        self.assertIn("in chat (taken over by bob from alice)", alice.execute_script(state))
        mark = len(door.shown())
        alice.find_element(By.ID, "screen").send_keys("x")
        wait_for(lambda: alice.find_element(By.ID, "key-refused").text == "Not sent: the chat is bob's. Take it over first.",
                 "alice's keys refused now")
        self.assert_nothing_widens(alice)
        self.shot("taken-over", alice)
        alice.find_element(By.ID, "take-over").click()
        wait_for(lambda: bob.find_element(By.ID, "take-over").is_displayed()
                 and bob.find_element(By.ID, "take-over").text == "Take over from alice", "alice took it back")
        alice.find_element(By.ID, "screen").send_keys("alice again")
        wait_for(lambda: "alice again" in door.shown()[mark:], "alice's keys at the caller again")
        self.assertNotIn("x", door.shown()[mark:], "the refused key never went")


if __name__ == "__main__":
    if not BINARY:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
