#!/usr/bin/python3
"""The web export in a real browser: headless Chromium, offline, driven through Selenium.

PageExport: the one-page export opened from file:// plays, and after a while, after a seek to a
marker and to 70 %, the player's text is our picture of the frame at that time; a film whose
text holds "</script>" and U+2028 plays as text; every format the terminal player reads is
exported and checked at three points. SegmentExport: the segmented export of a long film,
served by a static server on the loopback: a seek to 90 % fetches at most 3 segment files from
the seek on, and the text there is our picture; from file:// its page says it needs a server.
Both pages show a poster until they are started (the first frame that is not blank, or the one
at --poster's time), or play at once with --autoplay.
No test leaves an error in the browser's console. One browser for each class (ctest runs one
class a process).

usage: browser_test.py ZENTROPE_TTY FILM_PICTURES CHROMIUM CHROMEDRIVER [unittest arguments]
"""
import gzip
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

TTY, PICTURES, CHROMIUM, CHROMEDRIVER = sys.argv[1:5]
DEADLINE_S = 15


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--window-size=1200,900"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def run_tty(*args):
    done = subprocess.run([TTY, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("zentrope-tty %s failed: %s" % (" ".join(args), done.stderr))
    return done


def pictures(film, *options):
    done = subprocess.run([PICTURES, *options, film], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def frame_at(pics, t):
    """The frame our screen shows at t seconds: the last one started by then."""
    k = 0
    for i, start in enumerate(pics["starts"]):
        if start <= t + 1e-9:
            k = i
    return k


def lines(rows):
    return [row.rstrip() for row in rows]


class BrowserCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zentrope-web-")
        cls.browser = start_browser(os.path.join(cls.work, "profile"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def tearDown(self):
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [], "errors in the browser's console")

    def path(self, name):
        return os.path.join(self.work, name)

    def js(self, script):
        return self.browser.execute_script(script)

    def await_js(self, expression):
        """The value of a JavaScript expression that may be a promise."""
        return self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "Promise.resolve().then(() => " + expression + ").then(v => done({v: v}), e => done({e: String(e)}));")

    def call(self, expression):
        result = self.await_js(expression)
        self.assertNotIn("e", result, expression)
        return result["v"]

    def screen(self):
        return lines(self.js("return Array.from(document.querySelectorAll('.ap-term-text .ap-line'))"
                             ".map(e => e.textContent)"))

    def wait_for(self, condition, what):
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fail("waited %d s for %s" % (DEADLINE_S, what))

    def open(self, url):
        self.browser.get(url)
        self.wait_for(lambda: self.js("return typeof window.player === 'object'"), "the player")

    def assert_screen(self, pics, candidates, what):
        """Waits for the player's text to be one of the frames, then checks it is."""
        wanted = [lines(pics["texts"][k]) for k in candidates]
        deadline = time.monotonic() + DEADLINE_S
        shown = None
        while time.monotonic() < deadline:
            shown = self.screen()
            if shown in wanted:
                return
            time.sleep(0.05)
        self.assertIn(shown, wanted, what)

    def seek_and_check(self, pics, where, what):
        self.call("window.player.seek(%s)" % json.dumps(where))
        t = self.call("window.player.getCurrentTime()")
        self.assert_screen(pics, [frame_at(pics, t)], "%s (at %.3f s)" % (what, t))
        return t


def count_film(frames, lines_a_frame=3, width=24, unit=6):
    """A count film: each frame a duration (in fifteenths of a second) and its lines."""
    out = []
    for k in range(frames):
        out.append("%d" % unit)
        for r in range(lines_a_frame):
            out.append(("frame %d row %d " % (k, r) + "#" * ((k * 7 + r) % 9)).ljust(width)[:width])
    return "\n".join(out) + "\n"


class PageExport(BrowserCase):
    def export(self, film, name, *options):
        page = self.path(name + ".html")
        run_tty("--export", page, "--force", *options, film)
        return page

    def test_plays_from_disk_and_seeks_to_a_marker_and_to_70_percent(self):
        cast = self.path("marked.cast")
        with open(cast, "w") as f:
            f.write('{"version": 2, "width": 30, "height": 4, "title": "marked"}\n')
            for k in range(12):
                f.write(json.dumps([k * 0.3, "o", "\x1b[2J\x1b[Hstep %d\r\nline %s" % (k, "=" * k)]) + "\n")
                if k in (4, 9):
                    f.write(json.dumps([k * 0.3, "m", "chapter at %d" % k]) + "\n")
            f.write(json.dumps([3.6, "o", "\x1b[2J\x1b[Hthe end"]) + "\n")
        pics = pictures(cast)
        self.open("file://" + self.export(cast, "marked"))
        self.call("window.player.play()")
        self.wait_for(lambda: self.js("return window.player.getCurrentTime() >= 1.0"), "1 s of playing")
        self.call("window.player.pause()")
        t = self.call("window.player.getCurrentTime()")
        # The text shown was fed at the player's last tick, at most a frame of the display before.
        self.assert_screen(pics, sorted({frame_at(pics, t), frame_at(pics, t - 0.1)}), "after playing to %.3f s" % t)
        self.assertEqual(len(pics["markers"]), 2)
        t = self.seek_and_check(pics, {"marker": 1}, "at the second marker")
        self.assertAlmostEqual(t, pics["markers"][1], places=3)
        self.seek_and_check(pics, "70%", "at 70 %")
        self.assertEqual(self.browser.title, "marked")

    def test_shows_a_poster_until_started_or_plays_at_once(self):
        cast = self.path("poster.cast")
        with open(cast, "w") as f:
            f.write('{"version": 2, "width": 20, "height": 3}\n')
            for t, text in [(0.0, "\x1b[2J"), (0.5, "\x1b[1;1Hfirst words"), (1.0, "\x1b[2;1Hsecond line"),
                            (1.5, "\x1b[3;1Hthird line"), (2.0, "")]:
                f.write(json.dumps([t, "o", text]) + "\n")
        pics = pictures(cast)
        shown = [k for k, text in enumerate(pics["texts"]) if any(line.strip() for line in text)]
        self.assertGreater(shown[0], 0, "the film should open on a blank frame")
        for n, (options, k) in enumerate([([], shown[0]), (["--poster", "0:01.2"], frame_at(pics, 1.2))]):
            self.open("file://" + self.export(cast, "poster-%d" % n, *options))
            self.assert_screen(pics, [k], "the poster of %s, never started" % (options or "the default"))
            self.assertFalse(self.js("return window.player.getCurrentTime() > 0"), "it played unasked")
        self.open("file://" + self.export(cast, "autoplay", "--autoplay"))
        self.wait_for(lambda: self.js("return window.player.getCurrentTime() > 0"), "playing unasked")

    def test_script_ends_and_line_separators_in_a_film_are_text(self):
        film = self.path("tricky.txt")
        title = "<b>&\"</script>'"
        with open(film, "w", encoding="utf-8") as f:
            for k in range(3):
                f.write("-------- %s\n" % title)
                f.write("</script><script>document.title='broken'</script>\n")
                f.write("a\u2028b\u2029c </SCRIPT %d\n" % k)
        pics = pictures(film, "--delay", "300")
        self.open("file://" + self.export(film, "tricky", "--delay", "300"))
        self.seek_and_check(pics, 0.45, "in the second frame")
        self.assertIn("</script><script>document.title='broken'</script>", self.screen())
        self.assertEqual(self.browser.title, title)

    def test_every_format_plays_at_three_points(self):
        folder = self.path("frames")
        os.makedirs(folder, exist_ok=True)
        for k in range(1, 7):
            with open(os.path.join(folder, "frame%d" % k), "w") as f:
                f.write(" folder frame %d\n%s\n" % (k, "*" * k))
        zentrope = "".join("-------- ours\n frame %d\n%s\n" % (k, "+" * k) for k in range(8))
        ttyrec = b""
        for k in range(8):
            data = ("\x1b[H\x1b[2Jttyrec %d %s" % (k, "~" * k)).encode()
            ttyrec += struct.pack("<III", 100 + k // 2, (k % 2) * 500000, len(data)) + data
        # With a theme, which the page passes on to the player.
        palette = ":".join("#%02x%02x%02x" % (16 * i, 255 - 16 * i, 128) for i in range(16))
        cast3 = json.dumps({"version": 3, "term": {"cols": 20, "rows": 3, "theme": {
            "fg": "#eeeeee", "bg": "#102030", "palette": palette}}}) + "\n" + "".join(
            json.dumps([0.25, "o", "\x1b[H\x1b[2Jv3 %d" % k]) + "\n" for k in range(8))
        # A VT100 animation (bare LFs, drawn as CR LF) and ANSI art with SAUCE, at a line speed. The
        # art's CP437 is box drawing and a heart: the player draws block elements as shapes, not
        # text, so they would not be in what the test reads.
        vt = "".join("\x1b[H\x1b[2J\x1b[1;3%dmvt %d\n%s\x1b[0m" % (k % 7 + 1, k, "=" * k) for k in range(8))
        art = b"".join(b"\x1b[1;3%dm\xda\xc4\x03 art %d\r\n" % (k % 7 + 1, k) for k in range(6))
        sauce = (b"SAUCE00" + b"Art".ljust(35) + b"Artist".ljust(20) + b"Group".ljust(20) + b"20261217" +
                 struct.pack("<I", len(art)) + bytes([1, 1]) + struct.pack("<HHHH", 20, 6, 0, 0) +
                 bytes([0, 0]) + bytes(22))
        films = {
            "zentrope": ("ours.txt", zentrope, ["--delay", "250"]),
            "vt": ("turn.vt", vt, ["--baud", "1200"]),
            "ansi": ("art.ans", art + b"\x1a" + sauce, ["--baud", "1200"]),
            "count": ("count.txt", count_film(8), ["--lines", "3"]),
            "fixed": ("fixed.txt", "".join("fixed %d\n%s\n" % (k, "-" * k) for k in range(8)),
                      ["--format", "fixed", "--lines", "2", "--delay", "250"]),
            "folder": (None, None, ["--delay", "250"]),
            "ttyrec": ("game.ttyrec", ttyrec, []),
            "asciicast": ("v3.cast", cast3, []),
            "gzip": ("count.txt.gz", gzip.compress(count_film(8).encode()), ["--lines", "3"]),
        }
        for name, (file_name, content, options) in films.items():
            with self.subTest(format=name):
                if file_name is None:
                    film = folder
                else:
                    film = self.path(file_name)
                    with open(film, "wb") as f:
                        f.write(content if isinstance(content, bytes) else content.encode())
                pics = pictures(film, *options)
                self.open("file://" + self.export(film, "format-" + name, *options))
                end = pics["end"]
                for share in (0.2, 0.5, 0.8):
                    # The middle of the frame shown at that share, so no edge is involved.
                    k = frame_at(pics, share * end)
                    starts = pics["starts"] + [end]
                    self.seek_and_check(pics, (starts[k] + starts[k + 1]) / 2, "%s at %d %%" % (name, share * 100))


class RequestLog(http.server.SimpleHTTPRequestHandler):
    paths = []
    lock = threading.Lock()

    def log_message(self, format, *args):
        with RequestLog.lock:
            RequestLog.paths.append(self.path)


class SegmentExport(BrowserCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A long film: 4000 frames of 16 rows that all change, so about 12 segments.
        cls.film = os.path.join(cls.work, "long.txt")
        with open(cls.film, "w") as f:
            for k in range(4000):
                f.write("1\n")
                for r in range(16):
                    seed = (k * 131 + r * 17) % 97
                    f.write("".join(chr(0x41 + (seed * (c + 3)) % 26) for c in range(40)) + "%05d\n" % k)
        cls.dir = os.path.join(cls.work, "long")
        run_tty("--export-dir", cls.dir, "--lines", "16", cls.film)
        cls.pics = pictures(cls.film, "--lines", "16")
        handler = lambda *a, **kw: RequestLog(*a, directory=cls.dir, **kw)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        super().tearDownClass()

    def segments_fetched(self):
        with RequestLog.lock:
            return [p for p in RequestLog.paths if "segment-" in p]

    def test_the_page_shows_its_first_frame_before_it_is_started(self):
        self.open("http://127.0.0.1:%d/index.html" % self.server.server_address[1])
        self.assert_screen(self.pics, [0], "the poster, never started")

    def test_a_seek_to_90_percent_fetches_few_segments_and_shows_our_picture(self):
        with open(os.path.join(self.dir, "index.json")) as f:
            index = json.load(f)
        self.assertGreaterEqual(len(index["segments"]), 8, "the film should span many segments")
        self.open("http://127.0.0.1:%d/index.html" % self.server.server_address[1])
        with RequestLog.lock:
            RequestLog.paths.clear()
        t = self.seek_and_check(self.pics, "90%", "at 90 %")
        self.assertAlmostEqual(t, 0.9 * self.pics["end"], places=2)
        fetched = self.segments_fetched()
        self.assertGreaterEqual(len(fetched), 1)
        self.assertLessEqual(len(fetched), 3, fetched)
        self.seek_and_check(self.pics, "30%", "back at 30 %")

    def test_from_a_file_the_page_says_it_needs_a_web_server(self):
        self.browser.get("file://" + os.path.join(self.dir, "index.html"))
        message = self.wait_for(lambda: self.js("const p = document.getElementById('served');"
                                                "return p && !p.hidden && p.textContent"), "the message")
        self.assertIn("web server", message)
        self.assertIn("python3 -m http.server", message)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
