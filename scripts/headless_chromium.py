"""Debian's chromium, headless, driven by selenium through chromedriver, for the web view's
test (tests/fleet/web_browser_test.py) and its screenshots (scripts/screenshot-web.sh).

chromedriver listens on a port the system picks (--port=0, read back from what it prints),
and is started again when that port cannot be had on both of its addresses (it then says
"port not available" and ends, about once in thirty starts). Everything chromium writes goes
into the folder given: its profile, its home, its temporary files.
"""
import os
import subprocess
import threading

from selenium import webdriver
from selenium.common.exceptions import WebDriverException

STARTS = 5


class CannotStart(Exception):
    """chromium (or chromedriver) cannot be started here; the reason is its text."""


def start(folder, preexec_fn=None):
    """(driver, chromedriver's process); CannotStart when chromium cannot be started."""
    home = os.path.join(folder, "home")
    scratch = os.path.join(folder, "tmp")
    os.makedirs(home, exist_ok=True)
    os.makedirs(scratch, exist_ok=True)
    env = dict(os.environ, HOME=home, TMPDIR=scratch, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home)
    said = []
    for _ in range(STARTS):
        try:
            process = subprocess.Popen(["/usr/bin/chromedriver", "--port=0"], stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, env=env,
                                       preexec_fn=preexec_fn)
        except OSError as error:
            raise CannotStart("chromedriver cannot be started: %s" % error) from error
        port = None
        for line in process.stdout:
            said.append(line.rstrip("\n"))
            if "was started successfully on port " in line:
                port = int(line.rsplit(" ", 1)[1].rstrip(".\n"))
                break
        if port is not None:
            break
        process.wait()
    else:
        raise RuntimeError("chromedriver did not start in %d tries: %s" % (STARTS, said[-1:]))
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-dev-shm-usage", "--hide-scrollbars", "--window-size=1280,900",
                     "--user-data-dir=" + os.path.join(folder, "profile")]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    try:
        driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
    except WebDriverException as error:
        process.terminate()
        process.wait()
        raise CannotStart("chromium cannot be started: %s" % str(error).splitlines()[0]) from error
    # chromedriver goes on writing its log: it is read and dropped, so that it never blocks.
    threading.Thread(target=process.stdout.read, daemon=True).start()
    return driver, process
