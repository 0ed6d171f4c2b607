#!/usr/bin/python3
"""The browser's memory after a seek to 90 %: the renderer process's resident memory (VmRSS from
/proc) in the segmented export of a large film beside that of a 1 KB film, and, in the same run,
a 256 MB film as one asciicast in the same player, which fetches and keeps the whole file.
Each page in a fresh headless Chromium, served from the loopback. Prints RESULT lines.

usage: web_browser.py ZENTROPE_TTY CHROMIUM CHROMEDRIVER WORK LARGE_EXPORT_DIR LARGE_MB
"""
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

TTY, CHROMIUM, CHROMEDRIVER, WORK, LARGE, LARGE_MB = sys.argv[1:7]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def children(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        kids.append(int(entry))
            except OSError:
                pass
    return kids


def renderer_rss_mb(root):
    """The largest VmRSS of the renderers under the browser started by the driver."""
    best = 0
    todo = [root]
    while todo:
        pid = todo.pop()
        todo += children(pid)
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if b"--type=renderer" not in f.read():
                    continue
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        best = max(best, int(line.split()[1]) / 1024)
        except OSError:
            pass
    return best


def measure(folder, page):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="zentrope-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_script_timeout(600)
    try:
        driver.get("http://127.0.0.1:%d/%s" % (server.server_address[1], page))
        deadline = time.monotonic() + 60
        while not driver.execute_script("return typeof window.player === 'object'"):
            if time.monotonic() > deadline:
                raise RuntimeError("no player in " + page)
            time.sleep(0.05)
        driver.execute_async_script("const done = arguments[arguments.length - 1];"
                                    "window.player.seek('90%').then(() => done(), e => done(String(e)));")
        return renderer_rss_mb(driver.service.process.pid)
    finally:
        driver.quit()
        server.shutdown()
        server.server_close()
        shutil.rmtree(profile, ignore_errors=True)


def result(figure, measured, target, met):
    print("RESULT\t%s\t%s\t%s\t%s" % (figure, measured, target, met), flush=True)


def main():
    small_film = os.path.join(WORK, "small.txt")
    with open(small_film, "w") as f:
        for k in range(20):
            f.write("-------- small\n" + (" frame %d " % k).center(40, ".") + "\n")
    small = os.path.join(WORK, "small-export")
    subprocess.run([TTY, "--export-dir", small, "--force", small_film], check=True, capture_output=True)
    small_mb = measure(small, "index.html")
    large_mb = measure(LARGE, "index.html")
    result("web: the browser after a seek to 90 %%, segments of a %s MB film" % LARGE_MB,
           "%.0f MB (1 KB film: %.0f MB)" % (large_mb, small_mb), "<= 64 MB more than the 1 KB film's",
           "yes" if large_mb - small_mb <= 64 else "no")

    # The same player fed one asciicast of 256 MB, as it would be without segments: our own
    # writer's output for a film whose every line changes from frame to frame.
    whole = os.path.join(WORK, "whole")
    os.makedirs(whole, exist_ok=True)
    film = os.path.join(WORK, "whole.txt")
    frames = []
    for k in range(997):
        frames.append("-------- whole\n" + "".join(
            ("%03d %02d " % (k, r) + "".join(chr(0x41 + (k * 7 + r * 3 + c) % 26) for c in range(72))) + "\n"
            for r in range(24)))
    block = "".join(frames)
    with open(film, "w") as f:
        for _ in range((220 << 20) // len(block) + 1):
            f.write(block)
    subprocess.run([TTY, "--convert", os.path.join(whole, "whole.cast"), "--force", film], check=True,
                   capture_output=True)
    os.unlink(film)
    for name in ("asciinema-player.min.js", "asciinema-player.css"):
        shutil.copy(os.path.join(LARGE, name), whole)
    with open(os.path.join(whole, "index.html"), "w") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,">'
                '<link rel="stylesheet" href="asciinema-player.css"></head><body><div id="p"></div>'
                '<script src="asciinema-player.min.js"></script><script>window.player = '
                'AsciinemaPlayer.create("whole.cast", document.getElementById("p"));</script></body></html>')
    cast_mb = os.path.getsize(os.path.join(whole, "whole.cast")) / (1 << 20)
    whole_mb = measure(whole, "index.html")
    result("web: beside it, one asciicast of %.0f MB in the same player" % cast_mb,
           "%.0f MB" % whole_mb, "-", "n/a")
    shutil.rmtree(whole, ignore_errors=True)


if __name__ == "__main__":
    main()
