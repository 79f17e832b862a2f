#!/usr/bin/python3
"""The web view in a real browser: Debian's chromium, headless, driven through chromedriver by
selenium, against savro-monitor --web and simulated modems, in one browser session.

  web_browser_test.py SIMULATOR MONITOR

Checks: the fleet page lists every modem with the EVM of /api/v1/modems; a hostile name is
shown as text and no script of it runs; sorting by a heading and the filter, by keyboard too;
a modem that is stopped turns to its failing state on the page within 3 s, without a reload;
the modem page's canvas shows the frame (the points drawn and the frame's number are in the
DOM) and goes on with each frame, Hold freezes it; and with basic auth configured the pages are
refused without the login. Exits 77 (skipped) only when chromium cannot be started.
"""
import base64
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import headless_chromium  # noqa: E402  (the project's own, beside the screenshot script)

SKIP = 77
HOSTILE = ["<img/src/onerror=window.savroPwned=1>", "<svg/onload=window.savroPwned=2>"]
LISTENING = "savro-monitor: listening on "


def die_with_parent():
    """Run in a child before it starts: it gets SIGTERM when this test ends, however it ends."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def wait_for(what, check, timeout):
    """Polls check() until it gives something true, for at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(0.05)


class Run:
    def __init__(self, simulator, monitor):
        self.simulator = simulator
        self.monitor = monitor
        self.folder = tempfile.mkdtemp(prefix="savro-web-")
        self.children = []
        self.driver = None
        self.driver_process = None

    def start(self, argv, **kwargs):
        child = subprocess.Popen(argv, preexec_fn=die_with_parent, **kwargs)
        self.children.append(child)
        return child

    def sim(self, count, name):
        """count simulated modems on loopback: their addresses."""
        out = os.path.join(self.folder, name + ".txt")
        child = self.start([self.simulator, "--listen", "127.0.0.1:0", "--quiet",
                            "--exit-with-parent", "--modems", str(count), "--modems-out", out],
                           stdout=subprocess.PIPE, text=True)
        addresses = []
        for _ in range(count):
            line = child.stdout.readline()
            if not line.startswith("listening on "):
                raise AssertionError("the simulator said: " + line)
            addresses.append(line.split()[-1])
        return child, addresses

    def serve(self, modems, *options):
        """savro-monitor --web watching `modems` (address, name): its base URL."""
        path = os.path.join(self.folder, "modems-%d.txt" % len(self.children))
        with open(path, "w") as f:
            for address, name in modems:
                f.write("%s %s\n" % (address, name))
        child = self.start([self.monitor, "--modems", path, "--metrics-listen", "127.0.0.1:0",
                            "--web", "--interval-ms", "300", *options],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        while True:
            line = child.stderr.readline()
            if not line:
                raise AssertionError("savro-monitor ended before it listened")
            if line.startswith(LISTENING):
                return "http://" + line[len(LISTENING):].strip()

    def browser(self):
        """chromium through chromedriver; None when it cannot be started (the reason told)."""
        try:
            self.driver, self.driver_process = headless_chromium.start(
                os.path.join(self.folder, "browser"), preexec_fn=die_with_parent)
        except headless_chromium.CannotStart as reason:
            print("skipped: %s" % reason)
            return None
        self.children.append(self.driver_process)
        self.driver.set_page_load_timeout(30)
        self.driver.set_script_timeout(30)
        return self.driver

    def close(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except WebDriverException:
                pass
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def get_json(url):
    with urllib.request.urlopen(url, timeout=10) as response:
        return json.load(response)


def rows(driver):
    """Each row of the fleet table as the page shows it."""
    return driver.execute_script("""
        return Array.from(document.querySelectorAll('#rows tr')).map((row) => ({
          name: row.querySelector('th').textContent,
          modem: row.dataset.modem,
          state: row.dataset.state,
          frame: row.dataset.frame,
          evm: row.dataset.evm,
          evmText: row.children[5].textContent,
          stateText: row.children[2].textContent,
          hidden: row.hidden,
        }));""")


def check_fleet(driver, base, names):
    driver.get(base + "/")
    wait_for("every modem on the fleet page with a frame",
             lambda: len([r for r in rows(driver) if r["frame"]]) == len(names), 15)
    shown = rows(driver)
    assert sorted(r["name"] for r in shown) == sorted(names), shown
    assert all(r["name"] == r["modem"] for r in shown), shown
    # The EVM of each row is the API's for the same frame (the rows move on with each frame,
    # so a modem is compared when the page and the API name the same frame).
    matched = set()

    def compare():
        api = {m["modem"]: m for m in get_json(base + "/api/v1/modems")["modems"]}
        for row in rows(driver):
            modem = api[row["name"]]
            if row["frame"] != str(modem["frame"]):
                continue
            assert float(row["evm"]) == modem["evm_db"], (row, modem)
            assert row["evmText"] == "%.2f" % modem["evm_db"], (row, modem)
            matched.add(row["name"])
        return len(matched) == len(names)
    wait_for("the page's EVM beside the API's", compare, 15)


def check_hostile_names(driver):
    assert driver.execute_script("return window.savroPwned === undefined"), "a name's script ran"
    texts = [r["name"] for r in rows(driver)]
    for name in HOSTILE:
        assert name in texts, (name, texts)
    count = driver.execute_script("""
        return {img: document.querySelectorAll('img').length,
                svg: document.querySelectorAll('svg:not(.spark)').length,
                handlers: document.querySelectorAll('[onerror], [onload]').length};""")
    assert count == {"img": 0, "svg": 0, "handlers": 0}, count


def check_sort_and_filter(driver, names):
    heading = driver.find_element(By.CSS_SELECTOR, "button[data-key='name']")
    th = heading.find_element(By.XPATH, "..")
    heading.click()
    assert th.get_attribute("aria-sort") == "ascending"
    wait_for("rows in name order",
             lambda: [r["name"] for r in rows(driver)] == sorted(names, key=str.lower) or
             [r["name"] for r in rows(driver)] == sorted(names), 5)
    heading.send_keys(Keys.ENTER)  # by keyboard: the order turns round
    assert th.get_attribute("aria-sort") == "descending"
    state = driver.find_element(By.CSS_SELECTOR, "button[data-key='state']")
    state.send_keys(Keys.SPACE)
    assert state.find_element(By.XPATH, "..").get_attribute("aria-sort") == "ascending"
    assert th.get_attribute("aria-sort") == "none"
    box = driver.find_element(By.ID, "filter")
    box.send_keys("sim-2")
    wait_for("the filter", lambda: [r["name"] for r in rows(driver) if not r["hidden"]] ==
             ["sim-2"], 5)
    box.clear()
    box.send_keys(Keys.SPACE, Keys.BACKSPACE)  # an input event with the box empty
    wait_for("every row again", lambda: not any(r["hidden"] for r in rows(driver)), 5)


def check_stopped_modem(driver, victim):
    driver.execute_script("window.savroSamePage = true;")
    victim.terminate()
    victim.wait(10)
    stopped = time.monotonic()
    wait_for("the stopped modem failing on the page",
             lambda: any(r["name"] == "victim" and r["state"] == "failing" and
                         "failing" in r["stateText"] for r in rows(driver)), 3)
    print("the stopped modem showed failing after %.2f s" % (time.monotonic() - stopped))
    assert driver.execute_script("return window.savroSamePage === true"), "the page reloaded"
    box = driver.find_element(By.ID, "filter")
    box.send_keys("failing")
    wait_for("the filter by state",
             lambda: [r["name"] for r in rows(driver) if not r["hidden"]] == ["victim"], 5)


def canvas(driver):
    return driver.execute_script("""
        const c = document.getElementById('constellation');
        return {points: c.dataset.points, frame: c.dataset.frame,
                held: document.body.dataset.held || 'false',
                figures: document.querySelectorAll('#figures tr').length};""")


def check_modem_page(driver, base):
    # From the table: the modem's own link.
    driver.get(base + "/")
    wait_for("the fleet page", lambda: len(rows(driver)) > 0, 10)
    driver.find_element(By.LINK_TEXT, "sim-1").click()
    wait_for("the canvas drawing a frame", lambda: canvas(driver)["points"] == "1024", 10)
    first = int(canvas(driver)["frame"])
    api = get_json(base + "/api/v1/modems/sim-1")
    assert 1 <= first <= api["frame"], (first, api["frame"])
    assert driver.find_element(By.ID, "name").text == "sim-1"
    assert canvas(driver)["figures"] > 10
    wait_for("the next frame drawn", lambda: int(canvas(driver)["frame"]) > first, 10)
    hold = driver.find_element(By.ID, "hold")
    hold.click()
    assert hold.get_attribute("aria-pressed") == "true"
    held = int(canvas(driver)["frame"])
    wait_for("frames past the held one",
             lambda: get_json(base + "/api/v1/modems/sim-1")["frame"] >= held + 3, 10)
    assert int(canvas(driver)["frame"]) == held, "Hold lets no frame through"
    hold.send_keys(Keys.SPACE)
    assert hold.get_attribute("aria-pressed") == "false"
    wait_for("frames again after Hold", lambda: int(canvas(driver)["frame"]) > held, 10)
    # A hostile name's page shows the name as text.
    for name in HOSTILE:
        driver.get(base + "/modems/" + urllib.parse.quote(name, safe=""))
        wait_for("the hostile modem's page", lambda: driver.execute_script(
            "return document.body.dataset.ready === 'true'"), 10)
        assert driver.find_element(By.ID, "name").get_attribute("textContent") == name
        assert driver.execute_script("return window.savroPwned === undefined"), "a script ran"


def check_basic_auth(run, driver, modems):
    hashed = subprocess.run(["htpasswd", "-nbBC", "5", "noc", "secret"], check=True,
                            capture_output=True, text=True).stdout.strip().split(":", 1)[1]
    config = os.path.join(run.folder, "web.yml")
    with open(config, "w") as f:
        f.write("basic_auth_users:\n  noc: %s\n" % hashed)
    base = run.serve(modems, "--web.config.file", config)
    for path in ["/", "/modems/sim-1", "/assets/fleet.js", "/api/v1/modems", "/api/v1/events"]:
        try:
            urllib.request.urlopen(base + path, timeout=10)
            raise AssertionError(path + " was served without the login")
        except urllib.error.HTTPError as error:
            assert error.code == 401, (path, error.code)
    request = urllib.request.Request(base + "/api/v1/modems", headers={
        "Authorization": "Basic " + base64.b64encode(b"noc:secret").decode()})
    with urllib.request.urlopen(request, timeout=10) as response:
        assert response.status == 200
    driver.get(base + "/")
    assert driver.execute_script("return document.getElementById('fleet') === null"), \
        "the browser got the fleet page without the login"


def main():
    simulator, monitor = sys.argv[1], sys.argv[2]
    started = time.monotonic()
    run = Run(simulator, monitor)
    try:
        _, addresses = run.sim(5, "fleet")
        victim, victim_addresses = run.sim(1, "victim")
        names = ["sim-1", "sim-2", "sim-3"] + HOSTILE + ["victim"]
        modems = list(zip(addresses + victim_addresses, names))
        base = run.serve(modems)
        driver = run.browser()
        if driver is None:
            return SKIP
        check_fleet(driver, base, names)
        check_hostile_names(driver)
        check_sort_and_filter(driver, names)
        check_stopped_modem(driver, victim)
        check_modem_page(driver, base)
        if shutil.which("htpasswd"):
            check_basic_auth(run, driver, modems[:3])
        else:
            print("basic auth not checked: htpasswd is not installed (apache2-utils)")
    finally:
        run.close()
    print("every check passed in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
