#!/usr/bin/env python3
"""The floor's pages in a real browser (headless Chromium through
chromedriver and Selenium), on a floor filled with the simulator's real runs.

The built `ktr620floor serve` on a fresh SQLite file in a temporary folder
(its port its own choice, read back from its first line) is filled by the
built `floor_fill` (tests/e2e/floor_fill.cc): the utility on the simulated
board through the built station, healthy runs, every row of the fault
matrix, a retest and a Ctrl-C, delivered by two stations.  Then Chromium,
1280 px wide, loads every page of it: the floor, each board's, each run's,
each measurement's, the stations'.  Each page must load with no error in
the browser's console, and show the numbers the JSON API gives (read from
the pages' stable hooks: ids and data-value attributes, and the text shown
beside them); its links must lead where they should, its filters (GET
parameters, and the form) change what it shows as the API says, the
language switch switches.  A second browser with scripting off must show
the same numbers; at a phone's width (390 px) no page may overflow
sideways and every plot's text must be as readable as at 1280 px.

    pages_browser_test.py --floor build/ktr620floor --fill build/floor_fill \\
        [--chromedriver /usr/bin/chromedriver] [--chromium /usr/bin/chromium] [-v]
    pages_browser_test.py ... --screenshots docs/   # the four main pages as PNGs instead

Nothing is fetched from anywhere but the floor's server on the loopback
interface; every wait polls up to a deadline; the temporary folder
(database, archives, the browser's profile) is removed at the end.
"""

import argparse
import json
import math
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

OPTIONS = None  # the command line's options
FLOOR = None  # the floor of this run (Floor)

STATIONS = {"pc07": "browser-token-pc07", "pc08": "browser-token-pc08"}
WIDE, PHONE = 1280, 390


def deadline_passed(deadline):
    return time.monotonic() > deadline


class Floor:
    """ktr620floor serve on a fresh database, filled by floor_fill."""

    def __init__(self, floor, fill, folder, limits=None):
        self.folder = folder
        tokens = os.path.join(folder, "tokens.toml")
        with open(tokens, "w") as f:
            f.write("[stations]\n" + "".join(f'{s} = "{t}"\n' for s, t in STATIONS.items()))
        self.errors = open(os.path.join(folder, "server-errors.txt"), "w")
        self.server = subprocess.Popen(
            [floor, "serve", "--db", os.path.join(folder, "floor.db"), "--listen", "127.0.0.1:0",
             "--tokens", tokens] + (["--limits", limits] if limits else []),
            stdout=subprocess.PIPE, stderr=self.errors)
        line = self._first_line(time.monotonic() + 60)
        marker = "http://127.0.0.1:"
        if marker not in line:
            raise RuntimeError(f"ktr620floor serve did not say where it listens: {line!r}")
        port = int(line.split(marker)[1].split("/")[0])
        self.base = f"http://127.0.0.1:{port}"
        started = time.monotonic()
        command = [fill, "--server", self.base, "--work", os.path.join(folder, "stations"),
                   "--manifest", os.path.join(folder, "manifest.json"), "--jobs", "2"]
        for station, token in STATIONS.items():
            command += ["--station", f"{station}={token}"]
        filled = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.fill_seconds = time.monotonic() - started
        if filled.returncode != 0:
            raise RuntimeError(f"floor_fill failed ({filled.returncode}):\n{filled.stdout}")
        sys.stderr.write(filled.stdout.splitlines()[-1] + "\n")
        with open(os.path.join(folder, "manifest.json")) as f:
            self.manifest = json.load(f)

    def _first_line(self, deadline):
        line = b""
        fd = self.server.stdout.fileno()
        while not deadline_passed(deadline):
            ready, _, _ = select.select([fd], [], [], 0.2)
            if not ready:
                if self.server.poll() is not None:
                    break
                continue
            byte = os.read(fd, 1)
            if not byte or byte == b"\n":
                break
            line += byte
        return line.decode("utf-8", "replace")

    def api(self, path):
        with urllib.request.urlopen(self.base + path, timeout=30) as answer:
            return json.load(answer)

    def raw(self, path):
        with urllib.request.urlopen(self.base + path, timeout=30) as answer:
            return answer.read().decode("utf-8")

    def stop(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.errors.close()


def browser(width, scripting=True, profile=None):
    """Headless Chromium `width` px wide, logging its console, with or
    without scripting; no network of its own (updates, sync, ...)."""
    options = webdriver.ChromeOptions()
    options.binary_location = OPTIONS.chromium
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={width},900", "--hide-scrollbars", "--no-first-run",
                     "--no-default-browser-check", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-extensions",
                     "--disable-default-apps", "--lang=en-US", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if not scripting:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    driver = webdriver.Chrome(service=Service(OPTIONS.chromedriver), options=options)
    driver.set_page_load_timeout(60)
    return driver


# What a page shows, read by the driver (not by the page's own scripts,
# which a browser with scripting off does not run): every figure (an id
# with data-value) and every table, each cell's data-value, its text as
# shown and its link.
READ_PAGE = """
const cell = c => {
  const a = c.querySelector('a');
  return {value: c.getAttribute('data-value'), text: (c.innerText || c.textContent).trim(),
          href: a ? a.getAttribute('href') : null};
};
const out = {lang: document.documentElement.lang, title: document.title, figures: {}, tables: {},
             error: document.getElementById('error') ? document.getElementById('error').innerText : null};
for (const e of document.querySelectorAll('b[id][data-value]'))
  out.figures[e.id] = {value: e.getAttribute('data-value'), text: e.innerText.trim()};
for (const t of document.querySelectorAll('table[id]')) {
  const headers = t.tHead ? [...t.tHead.rows[0].cells].map(c => c.textContent.trim()) : [];
  out.tables[t.id] = [...t.tBodies[0].rows].map(r => {
    const row = {id: r.id, cells: {}};
    [...r.cells].forEach((c, i) => { row.cells[headers[i] || i] = cell(c); });
    return row;
  });
}
return out;
"""

# How far the page and each plot's box (its figure, which scrolls a plot
# wider than itself) reach sideways, against the window; how tall each
# plot's smallest text is on the screen.
OVERFLOW = """
const width = document.documentElement.clientWidth;
const plots = [...document.querySelectorAll('svg')].map(s => {
  const r = (s.closest('figure') || s).getBoundingClientRect();
  const heights = [...s.querySelectorAll('text')].map(t => t.getBoundingClientRect().height).filter(h => h > 0);
  return {id: (s.closest('[id]') || {}).id || '', left: r.left, right: r.right, texts: heights.length,
          smallest: heights.length ? Math.min(...heights) : null};
});
return {width: width, scroll: document.documentElement.scrollWidth, plots: plots};
"""

READABLE_PX = 11  # the least height of a plot's text on the screen (its box: some 1.15 x the font's size)


def number(text, lang):
    """A number as a page in `lang` shows it (English: grouped with commas;
    Russian: with spaces, a decimal comma; a percent sign) as a float."""
    for c in (" ", "\u00a0", "\u202f", "%"):
        text = text.replace(c, "")
    return float(text.replace(",", ".") if lang == "ru" else text.replace(",", ""))


def same(a, b, tolerance=1e-9):
    return math.isclose(float(a), float(b), rel_tol=tolerance, abs_tol=tolerance)


class Pages(unittest.TestCase):
    """Every page of the filled floor in Chromium 1280 px wide."""

    @classmethod
    def setUpClass(cls):
        cls.driver = browser(WIDE, profile=os.path.join(FLOOR.folder, "profile-wide"))
        cls.runs = FLOOR.api("/api/runs?limit=1000")["runs"]
        cls.records = {r["id"]: FLOOR.api(f"/api/runs/{r['id']}") for r in cls.runs}

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    # --- loading and reading

    def open(self, path, driver=None):
        """Loads `path`; no error in the console, no error page, no
        sideways overflow; what it shows."""
        driver = driver or self.driver
        driver.get(FLOOR.base + path)
        return self.shown(path, driver)

    def shown(self, path, driver=None):
        driver = driver or self.driver
        severe = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(severe, [], f"{path}: the console's errors")
        page = driver.execute_script(READ_PAGE)
        self.assertIsNone(page["error"], f"{path} is an error page")
        reach = driver.execute_script(OVERFLOW)
        self.assertLessEqual(reach["scroll"], reach["width"], f"{path} overflows sideways")
        for plot in reach["plots"]:
            if plot["smallest"] is not None:
                self.assertGreaterEqual(plot["smallest"], READABLE_PX, f"{path}: plot {plot['id']}'s text")
        return page

    def figure(self, page, name):
        f = page["figures"][name]
        return f["value"], f["text"]

    def assertCount(self, page, name, expected):
        value, text = self.figure(page, name)
        self.assertEqual(int(value), expected, name)
        self.assertEqual(int(number(text, page["lang"])), expected, f"{name} as shown")

    def assertShare(self, page, name, part, whole):
        value, text = self.figure(page, name)
        if whole == 0:
            self.assertEqual(value, "", name)
            return
        self.assertTrue(same(value, part / whole), f"{name}: {value} != {part}/{whole}")
        self.assertAlmostEqual(number(text, page["lang"]), round(100 * part / whole, 1), places=6,
                               msg=f"{name} as shown")

    def latest(self, path):
        """The latest runs' frame of the floor page at `path`: its rows."""
        self.open(path)
        frame = self.driver.find_element(By.ID, "latest-frame")
        src = frame.get_attribute("src")
        self.driver.switch_to.frame(frame)
        try:
            return src, self.shown(src)["tables"]["latest"]
        finally:
            self.driver.switch_to.default_content()

    def expected_totals(self, query=""):
        days = FLOOR.api("/api/yield" + query)["days"]
        return {k: sum(d[k] for d in days) for k in ("runs", "units", "first_pass", "final_pass", "retests")}

    def assertFloorFigures(self, page, query):
        t = self.expected_totals(query)
        self.assertCount(page, "total-runs", t["runs"])
        self.assertCount(page, "total-units", t["units"])
        self.assertCount(page, "total-retests", t["retests"])
        self.assertShare(page, "total-first-pass-yield", t["first_pass"], t["units"])
        self.assertShare(page, "total-final-yield", t["final_pass"], t["units"])
        passed = FLOOR.api("/api/runs?limit=1000&outcome=PASS" + ("&" + query.lstrip("?") if query else ""))["runs"]
        self.assertCount(page, "total-passed", len(passed))

    # --- the pages

    def test_the_floor_shows_the_apis_runs_units_and_yields(self):
        page = self.open("/?lang=en")
        self.assertFloorFigures(page, "")
        self.assertEqual(self.figure(page, "total-runs")[0], str(len(self.runs)))
        # The days' table, day by day.
        days = {d["day"]: d for d in FLOOR.api("/api/yield")["days"]}
        rows = page["tables"]["days"]
        self.assertEqual(sorted(r["id"] for r in rows), sorted("day-" + d for d in days))
        for row in rows:
            d = days[row["id"][4:]]
            for column, key in (("Runs", "runs"), ("Units", "units"), ("Retests", "retests")):
                self.assertEqual(int(row["cells"][column]["value"]), d[key], f"{row['id']} {column}")
        # The failure modes: every run that did not pass, once; per station
        # each station's own.
        failed = [r for r in self.runs if r["outcome"] != "PASS"]
        self.assertEqual(sum(int(r["cells"]["Runs"]["value"]) for r in page["tables"]["failures"]), len(failed))
        per_station = page["tables"]["failures-per-station"]
        for row in per_station:
            self.assertIn(row["cells"]["Station"]["text"], STATIONS, "a row of the failure modes per station")
        for station in STATIONS:
            self.assertEqual(
                sum(int(r["cells"]["Runs"]["value"]) for r in per_station if r["cells"]["Station"]["text"] == station),
                len([r for r in failed if r["station"] == station]), station)
        captions = [e.text for e in self.driver.find_elements(By.CSS_SELECTOR, "figure.station-pareto figcaption")]
        self.assertEqual(sorted(captions), sorted(STATIONS))

    def test_the_latest_runs_are_the_apis_and_lead_to_their_runs(self):
        src, rows = self.latest("/?lang=en")
        newest = FLOOR.api("/api/runs?limit=20")["runs"]
        self.assertEqual([r["id"] for r in rows], [f"run-{r['id']}" for r in newest])
        for row, run in zip(rows, newest):
            self.assertEqual(row["cells"]["Outcome"]["value"], run["outcome"])
            self.assertEqual(row["cells"]["Run"]["href"], f"/runs/{run['id']}?lang=en")
        # A click in the frame opens the run in the whole window.
        self.driver.switch_to.frame(self.driver.find_element(By.ID, "latest-frame"))
        self.driver.find_element(By.CSS_SELECTOR, f"#run-{newest[0]['id']} a").click()
        self.driver.switch_to.default_content()
        self.wait_for_path(f"/runs/{newest[0]['id']}")
        page = self.shown("run page from the latest runs")
        self.assertEqual(self.figure(page, "run-outcome")[0], newest[0]["outcome"])

    def wait_for_path(self, path, deadline_s=30):
        deadline = time.monotonic() + deadline_s
        while (urllib.parse.urlparse(self.driver.current_url).path != path
               or self.driver.execute_script("return document.readyState") != "complete"):
            self.assertFalse(deadline_passed(deadline), f"{self.driver.current_url} never became {path}")
            time.sleep(0.05)

    def test_the_filters_show_what_the_api_gives_for_them(self):
        for station in STATIONS:
            query = f"?station={station}"
            page = self.open("/" + query + "&lang=en")
            self.assertFloorFigures(page, query)
            _, rows = self.latest("/" + query + "&lang=en")
            self.assertEqual([r["id"] for r in rows],
                             [f"run-{r['id']}" for r in FLOOR.api(f"/api/runs?limit=20&station={station}")["runs"]])
            for row in rows:
                self.assertEqual(row["cells"]["Station"]["text"], station)
            failed = [r for r in self.runs if r["station"] == station and r["outcome"] != "PASS"]
            self.assertEqual(sum(int(r["cells"]["Runs"]["value"]) for r in page["tables"]["failures"]), len(failed))
        # A range without the runs' days, and one of those days alone.
        days = sorted({r["start_time"][:10] for r in self.runs})
        for query in ("?from=2020-01-01&to=2020-01-31", f"?from={days[0]}&to={days[0]}"):
            page = self.open("/" + query + "&lang=en")
            self.assertFloorFigures(page, query)
        page = self.open("/?from=2020-01-01&to=2020-01-31&lang=en")
        self.assertEqual(page["tables"]["days"], [])
        # A board's serial: the latest runs are that board's.
        _, rows = self.latest("/?serial=00021&lang=en")
        self.assertEqual([r["id"] for r in rows],
                         [f"run-{r['id']}" for r in FLOOR.api("/api/runs?serial=00021")["runs"]])
        # The form, as a user fills it in: a station chosen and shown.
        self.open("/?lang=en")
        form = self.driver.find_element(By.CSS_SELECTOR, "form.filters")
        Select(form.find_element(By.NAME, "station")).select_by_value("pc08")
        form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        self.wait_for_query("station", "pc08")
        page = self.shown("the floor after the form")
        self.assertFloorFigures(page, "?station=pc08")

    def wait_for_query(self, name, value, deadline_s=30):
        deadline = time.monotonic() + deadline_s
        while (urllib.parse.parse_qs(urllib.parse.urlparse(self.driver.current_url).query).get(name) != [value]
               or self.driver.execute_script("return document.readyState") != "complete"):
            self.assertFalse(deadline_passed(deadline), f"{self.driver.current_url} never had {name}={value}")
            time.sleep(0.05)

    def test_the_language_link_switches_and_keeps_the_numbers(self):
        english = self.open("/?lang=en&station=pc07")
        self.assertEqual(english["lang"], "en")
        self.driver.find_element(By.ID, "language").click()
        self.wait_for_query("lang", "ru")
        russian = self.shown("the floor in Russian")
        self.assertEqual(russian["lang"], "ru")
        self.assertEqual(urllib.parse.parse_qs(urllib.parse.urlparse(self.driver.current_url).query)["station"], ["pc07"])
        self.assertEqual({k: v["value"] for k, v in russian["figures"].items()},
                         {k: v["value"] for k, v in english["figures"].items()})
        self.assertFloorFigures(russian, "?station=pc07")  # the Russian forms of the numbers read back
        self.driver.find_element(By.ID, "language").click()
        self.wait_for_query("lang", "en")

    def test_every_board_page_shows_the_apis_runs_and_leads_to_them(self):
        serials = sorted({r["serial"] for r in self.runs if r["serial"]})
        self.assertIn("00021", serials)
        for serial in serials:
            unit = FLOOR.api(f"/api/units/{serial}")["runs"]
            page = self.open(f"/units/{serial}?lang=en")
            self.assertEqual(self.figure(page, "unit-serial")[1], serial)
            self.assertCount(page, "unit-runs", len(unit))
            self.assertEqual(self.figure(page, "unit-first-outcome")[0], unit[0]["outcome"])
            self.assertEqual(self.figure(page, "unit-last-outcome")[0], unit[-1]["outcome"])
            rows = page["tables"]["runs"]
            self.assertEqual([r["id"] for r in rows], [f"run-{r['id']}" for r in unit], serial)
            for row, run in zip(rows, unit):
                self.assertEqual(int(row["cells"]["Attempt"]["value"]), run["attempt"])
                self.assertEqual(row["cells"]["Outcome"]["value"], run["outcome"])
                self.assertEqual(row["cells"]["Station"]["text"], run["station"])
                self.assertEqual(row["cells"]["Run"]["href"], f"/runs/{run['id']}?lang=en")
        # The retest: failed, then passed, its PLD's version marked changed;
        # its second run's link opens that run.
        page = self.open("/units/00021?lang=en")
        self.assertEqual([self.figure(page, "unit-first-outcome")[0], self.figure(page, "unit-last-outcome")[0]],
                         ["FAIL", "PASS"])
        changed = [r["id"] for r in page["tables"]["identification"] if r["cells"]["changed"]["value"] == "1"]
        self.assertEqual(changed, ["field-board.pld_version"])
        second = FLOOR.api("/api/units/00021")["runs"][1]["id"]
        self.driver.find_element(By.CSS_SELECTOR, f"#run-{second} td a").click()
        self.wait_for_path(f"/runs/{second}")
        self.assertEqual(self.figure(self.shown("the retest's run"), "run-attempt")[0], "2")

    def test_every_run_page_shows_its_record(self):
        outcomes = set()
        for run in self.runs:
            record = self.records[run["id"]]
            page = self.open(f"/runs/{run['id']}?lang=en")
            outcomes.add(record["outcome"])
            self.assertEqual(self.figure(page, "run-outcome")[0], record["outcome"])
            self.assertEqual(self.figure(page, "run-serial")[0], record["dut_id"])
            self.assertEqual(self.figure(page, "run-station")[1], record["station"])
            self.assertEqual(self.figure(page, "run-failing-phase")[1], record.get("failing_phase") or "")
            if record.get("attempt"):
                self.assertCount(page, "run-attempt", record["attempt"])
            phases = page["tables"]["phases"]
            self.assertEqual([r["id"] for r in phases], [f"phase-{p['name']}" for p in record["phases"]])
            for row, phase in zip(phases, record["phases"]):
                self.assertEqual(row["cells"]["Outcome"]["value"], phase["outcome"], row["id"])
                self.assertEqual(int(row["cells"]["Errors"]["value"]), len(phase.get("errors", [])), row["id"])
            measured = {name: m for p in record["phases"] for name, m in p.get("measurements", {}).items()}
            rows = {r["id"]: r for r in page["tables"]["measurements"]}
            self.assertEqual(sorted(rows), sorted(f"measurement-{n}" for n in measured))
            for name, m in measured.items():
                cells = rows[f"measurement-{name}"]["cells"]
                if isinstance(m.get("value"), (int, float)):
                    self.assertTrue(same(cells["Value"]["value"], m["value"]), name)
                    self.assertTrue(same(number(cells["Value"]["text"], "en"), m["value"], 1e-6), f"{name} as shown")
                self.assertEqual(cells["Measurement"]["href"], f"/measurements/{name}?lang=en")
            errors = sum(len(p.get("errors", [])) for p in record["phases"])
            self.assertEqual(len(page["tables"]["errors"]), errors)
        self.assertEqual(outcomes, {"PASS", "FAIL", "ABORTED"})

    def test_an_error_line_and_a_measurement_lead_where_they_should(self):
        failed = next(r for r in self.runs if r["outcome"] == "FAIL" and r["serial"]
                      and any(p.get("errors") for p in self.records[r["id"]]["phases"]))
        self.open(f"/runs/{failed['id']}?lang=en")
        self.driver.find_element(By.CSS_SELECTOR, "#error-1 td a").click()
        anchor = self.driver.execute_script("return location.hash")
        self.assertRegex(anchor, r"^#(protocol|screen)-L[0-9]+$")
        line = self.driver.find_element(By.ID, anchor[1:])
        self.assertIn("error", line.get_attribute("class"))
        # A measurement's name opens its page.
        passed = next(r for r in self.runs if r["outcome"] == "PASS")
        self.open(f"/runs/{passed['id']}?lang=en")
        self.driver.find_element(By.CSS_SELECTOR, "#measurement-fft_cycles a").click()
        self.wait_for_path("/measurements/fft_cycles")
        self.shown("fft_cycles from a run")

    def test_every_measurement_page_shows_the_records_values(self):
        names = sorted(urllib.parse.unquote(r["cells"]["Measurement"]["href"].split("?")[0].split("/")[-1])
                       for r in self.open("/measurements?lang=en")["tables"]["measurements"])
        values = {}
        for record in self.records.values():
            for p in record["phases"]:
                for name, m in p.get("measurements", {}).items():
                    if isinstance(m.get("value"), (int, float)):
                        values.setdefault(name, []).append((record["id"], m["value"]))
        self.assertEqual(names, sorted(values))
        for name in names:
            page = self.open(f"/measurements/{name}?lang=en")
            expected = values[name]
            self.assertCount(page, "measurement-n", len(expected))
            mean = sum(v for _, v in expected) / len(expected)
            self.assertTrue(same(self.figure(page, "measurement-mean")[0], mean, 1e-6), name)
            rows = page["tables"]["values"]
            self.assertEqual(sorted(int(r["cells"]["Run"]["value"]) for r in rows), sorted(i for i, _ in expected))
            for row in rows:
                self.assertEqual(row["cells"]["Run"]["href"], f"/runs/{row['cells']['Run']['value']}?lang=en")
                self.assertIn(int(row["cells"]["Run"]["value"]), self.records)
        # A station's row narrows the page to that station.
        page = self.open("/measurements/fft_cycles?lang=en&station=pc07")
        pc07 = [v for i, v in values["fft_cycles"] if self.records[i]["station"] == "pc07"]
        self.assertCount(page, "measurement-n", len(pc07))

    def test_the_stations_page_shows_each_stations_day(self):
        # The server's today: the floor page's range ends there.
        self.open("/?lang=en")
        today = self.driver.find_element(By.CSS_SELECTOR, "form.filters input[name=to]").get_attribute("value")
        page = self.open("/stations?lang=en")
        rows = {r["id"]: r for r in page["tables"]["stations"]}
        self.assertEqual(sorted(rows), sorted(f"station-{s}" for s in STATIONS))
        for station in STATIONS:
            runs = FLOOR.api(f"/api/runs?limit=1000&station={station}&from={today}&to={today}")["runs"]
            cells = rows[f"station-{station}"]["cells"]
            self.assertEqual(int(cells["Runs today"]["value"]), len(runs))
            self.assertEqual(int(cells["Passed today"]["value"]), len([r for r in runs if r["outcome"] == "PASS"]))
            self.assertEqual(cells["State"]["value"], "reporting")
            self.assertEqual(cells["Waiting"]["value"], "0")

    def test_the_tables_csv_holds_the_tables_values(self):
        page = self.open("/?lang=en")
        csv = FLOOR.raw("/?lang=en&csv=days").splitlines()
        self.assertEqual(len(csv), 1 + len(page["tables"]["days"]))
        for line, row in zip(csv[1:], page["tables"]["days"]):
            self.assertEqual(line.split(",")[:2], [row["cells"]["Day"]["value"], row["cells"]["Runs"]["value"]])

    def test_the_floor_holds_every_run_made(self):
        self.assertEqual(len(self.runs), len(FLOOR.manifest))
        made = sorted((m["serial"], m["station"]) for m in FLOOR.manifest)
        self.assertEqual(sorted((r["serial"], r["station"]) for r in self.runs), made)


class WithoutScripting(unittest.TestCase):
    """The main pages with scripting off show what they show with it on."""

    def test_the_same_numbers_with_scripting_off(self):
        on = browser(WIDE, profile=os.path.join(FLOOR.folder, "profile-on"))
        off = browser(WIDE, scripting=False, profile=os.path.join(FLOOR.folder, "profile-off"))
        try:
            # Scripting is off indeed: a page's own script does not run.
            off.get("data:text/html,<title>before</title><script>document.title='ran'</script>")
            self.assertEqual(off.title, "before")
            off.get_log("browser")  # what that page said is not the floor's
            runs = FLOOR.api("/api/runs?limit=1000")["runs"]
            failed = next(r for r in runs if r["outcome"] == "FAIL" and r["serial"])
            paths = ["/?lang=en", "/latest?lang=en", f"/units/{failed['serial']}?lang=en", f"/runs/{failed['id']}?lang=en",
                     "/measurements/fft_cycles?lang=en", "/stations?lang=en", "/?lang=ru&station=pc07"]
            for path in paths:
                pages = []
                for driver in (on, off):
                    driver.get(FLOOR.base + path)
                    self.assertEqual([e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [], path)
                    pages.append(driver.execute_script(READ_PAGE))
                self.assertTrue(pages[1]["figures"] or pages[1]["tables"], path)
                self.assertEqual(pages[1], pages[0], f"{path} with scripting off")
        finally:
            on.quit()
            off.quit()


class PhoneWidth(unittest.TestCase):
    """At a phone's width no page overflows sideways, every plot's box stays
    within the window (a plot is drawn no narrower than its text needs and
    scrolls inside its figure, as tables do inside their own box), and
    every plot's text is as readable as at 1280 px."""

    def test_no_page_overflows_a_phone(self):
        driver = browser(WIDE, profile=os.path.join(FLOOR.folder, "profile-phone"))
        # A window cannot be made narrower than 500 px: the phone's screen
        # is emulated, as the browser's device toolbar does.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": PHONE, "height": 844, "deviceScaleFactor": 1, "mobile": True})
        try:
            runs = FLOOR.api("/api/runs?limit=1000")["runs"]
            failed = next(r for r in runs if r["outcome"] == "FAIL" and r["serial"])
            plotted = set()
            for path in ("/", f"/units/{failed['serial']}", f"/runs/{failed['id']}", "/measurements/fft_cycles",
                         "/measurements", "/stations"):
                driver.get(FLOOR.base + path)
                self.assertEqual([e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [], path)
                reach = driver.execute_script(OVERFLOW)
                self.assertLessEqual(reach["width"], PHONE, "the window's width")
                self.assertLessEqual(reach["scroll"], reach["width"], f"{path} overflows sideways at {PHONE} px")
                for plot in reach["plots"]:
                    self.assertGreaterEqual(plot["left"], 0, f"{path}: plot {plot['id']}")
                    self.assertLessEqual(plot["right"], reach["width"] + 0.5, f"{path}: plot {plot['id']}")
                    self.assertGreater(plot["texts"], 0, f"{path}: plot {plot['id']} shows no text")
                    self.assertGreaterEqual(plot["smallest"], READABLE_PX,
                                            f"{path}: plot {plot['id']}'s text at {PHONE} px")
                plotted |= {plot["id"] for plot in reach["plots"]}
            # The plots of every kind were looked at.
            for plot in ("plot-runs", "plot-yield", "plot-pareto", "plot-pareto-1", "plot-histogram", "plot-control"):
                self.assertIn(plot, plotted)
        finally:
            driver.quit()


def screenshots(folder):
    """The four main pages at 1280 px, as PNGs in `folder`: each page from
    its top, at most as tall as given (the floor's and a run's go on with
    more of the same)."""
    driver = browser(WIDE, profile=os.path.join(FLOOR.folder, "profile-shots"))
    try:
        failed = FLOOR.api("/api/units/00021")["runs"][0]  # the retest's first run
        for name, path, tallest in (("floor", "/", 1900), ("board", "/units/00021", 1400),
                                    ("run", f"/runs/{failed['id']}", 1500),
                                    ("measurement", "/measurements/fft_cycles", 1400)):
            driver.set_window_size(WIDE, 900)
            driver.get(FLOOR.base + path + "?lang=en")
            height, chrome = driver.execute_script(
                "return [document.body.scrollHeight, window.outerHeight - window.innerHeight]")
            driver.set_window_size(WIDE, min(height, tallest) + chrome)
            file = os.path.join(folder, f"floor-{name}.png")
            driver.save_screenshot(file)
            print(f"{file}: {path}, {os.path.getsize(file)} bytes")
    finally:
        driver.quit()


def main():
    global OPTIONS, FLOOR
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--floor", required=True, help="the built ktr620floor")
    parser.add_argument("--fill", required=True, help="the built floor_fill")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--screenshots", metavar="FOLDER", help="write the four main pages as PNGs there instead")
    parser.add_argument("--limits", metavar="FILE", help="the server's limits file (ktr620floor serve --limits)")
    OPTIONS, rest = parser.parse_known_args()
    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="ktr620-browser-")
    try:
        FLOOR = Floor(OPTIONS.floor, OPTIONS.fill, folder, OPTIONS.limits)
        ok = True
        try:
            if OPTIONS.screenshots:
                screenshots(OPTIONS.screenshots)
                return 0
            result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
            ok = result.wasSuccessful()
        finally:
            FLOOR.stop()
            if not ok:
                with open(os.path.join(folder, "server-errors.txt")) as f:
                    sys.stderr.write("the server's errors:\n" + f.read())
        sys.stderr.write(f"pages_browser_test: the fill {FLOOR.fill_seconds:.1f} s, all "
                         f"{time.monotonic() - started:.1f} s\n")
        return 0 if ok else 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
