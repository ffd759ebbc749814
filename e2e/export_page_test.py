#!/usr/bin/env python3
"""vlexport's page in a real browser (Debian's chromium, headless, driven by chromedriver
through python3-selenium), used as a person uses it: loaded from file://, each column
heading clicked, the filter typed into; with JavaScript off; on a phone's width, in the
dark colour scheme and printed; and a database whose fields are markup. Every sort must be
the door's order, the one its .RDX file gives; the page may log no error and ask for
nothing from anywhere. What a screen reader is given is read from Chromium's own
accessibility tree, with accessibility on as a screen reader turns it on: every site's row
and cells in the order sorted, only the rows the filter keeps, and the count it announces.

It also times, on a database of 1600 sites, the page's load, each sort and each filter
keystroke until the frame after it, with accessibility on and off (printed, not judged:
docs/PERFORMANCE.md), and keeps a screenshot of the sample page beside the build
(--screenshot); with VESK_UPDATE_SCREENSHOT=1 it also replaces docs/vlexport-page.png
(--docs-screenshot), the picture the README shows.

  export_page_test.py --vlexport PATH --vlcreate PATH --report LOCATE.RPT
                      --screenshot PATH --docs-screenshot PATH
"""

import argparse
import base64
import hashlib
import json
import os
import re
import shutil
import statistics
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vesk_export as db  # noqa: E402

ARGS = None
DRIVER = None
PROFILES = []

# The page's columns: heading, the index it sorts by, the field it shows.
COLUMNS = [
    ("State", "LOCATE", "state_country"),
    ("City", "CITY", "city"),
    ("Hub ID", "HUB", "hub_id"),
    ("Node ID", "NODE", "node_id"),
    ("Site #", "SITE", "site_number"),
    ("BBS Name", "BBSNAME", "bbs_name"),
    ("Sysop Name", "SYSNAME", "sysop_name"),
    ("Phone Number", "PHONE", "phone_number"),
]

ROWS_JS = ("return Array.from(document.querySelectorAll('#sites tbody tr'), "
           "r => [r.getClientRects().length > 0, Array.from(r.cells, c => c.textContent)]);")


def start_browser(accessibility=True):
    """Chromium, with its accessibility tree built as for a screen reader unless told not
    to: without it, Chromium leaves out of the tree what it has not laid out."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.TemporaryDirectory()
    PROFILES.append(profile)
    arguments = ["--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
                 "--disable-extensions", "--hide-scrollbars", "--force-color-profile=srgb",
                 "--window-size=1280,760", "--user-data-dir=" + profile.name]
    if accessibility:
        arguments.append("--force-renderer-accessibility")
    # Chromium's sandbox refuses to start as root; only then is it turned off.
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def setUpModule():
    global DRIVER
    DRIVER = start_browser()


def tearDownModule():
    DRIVER.quit()
    for profile in PROFILES:
        profile.cleanup()


def blanks_collapsed(text):
    return " ".join(text.split())


def accessible_table():
    """The sites' table as Chromium's accessibility tree gives it: the table's rows after
    the heading row, each as its cells' texts (the tree's text nodes); and the filter's
    count as it is announced (the live region's politeness and text)."""
    nodes = {node["nodeId"]: node for node in DRIVER.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]}
    # Asking for the tree turns on the protocol's tracking of it, which slows the page.
    DRIVER.execute_cdp_cmd("Accessibility.disable", {})

    def role(node):
        return None if node.get("ignored") else node.get("role", {}).get("value")

    def walk(node_id):
        yield nodes[node_id]
        for child in nodes[node_id].get("childIds", []):
            if child in nodes:
                yield from walk(child)

    # A text the browser has laid out has its blanks collapsed in the tree; one in a part
    # of the page it skipped has them as written: compared with the blanks collapsed, and
    # the texts of a cell (a name, the link under it) apart by a blank.
    def text(node_id):
        return blanks_collapsed(" ".join(node["name"]["value"] for node in walk(node_id) if role(node) == "StaticText"))

    root = next(node for node in nodes.values() if not node.get("parentId"))["nodeId"]
    table = next(node for node in walk(root) if role(node) == "table")["nodeId"]
    rows = []
    for row in walk(table):
        if role(row) == "row":
            cells = [child for child in row.get("childIds", []) if role(nodes[child]) in ("cell", "columnheader")]
            if role(nodes[cells[0]]) == "cell":
                rows.append([text(cell) for cell in cells])
    status = next(node for node in walk(root) if role(node) == "status")
    live = {p["name"]: p["value"]["value"] for p in status.get("properties", [])}.get("live")
    return rows, (live, text(status["nodeId"]))


class Export:
    """A database directory and the page vlexport made of it."""

    def __init__(self, test, fill, addresses=None, probes=None):
        """`addresses`: the sites' telnet addresses, one (host, port) or None per record;
        `probes`: made of the records, the probe results to write beside them."""
        self.tmp = tempfile.TemporaryDirectory()
        test.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        fill(self.dir)
        self.addresses = addresses
        if addresses is not None:
            db.write_addresses(self.dir, addresses)
        if probes is not None:
            db.write_probes(self.dir, probes(db.read_records(self.dir)))
        # A fixed build date, so that the page (and its screenshot) reads the same each run.
        os.utime(os.path.join(self.dir, "VESKLIST.DAT"), (1797739200, 1797739200))
        self.page = os.path.join(self.dir, "sites.html")
        run = db.run_vlexport(ARGS.vlexport, "-C", self.dir, "--html", self.page)
        test.assertEqual(run.returncode, 0, run.stderr)
        self.url = "file://" + self.page
        self.records = db.read_records(self.dir)
        self.orders = {name: db.read_index(self.dir, name) for name, _, _ in db.INDEXES}

    def row(self, number):
        """The cells' texts the page shows for record `number`: the telnet address, where
        there is one, on a line of its own under the BBS name."""
        cells = [db.text_of(self.records[number - 1][field]) for _, _, field in COLUMNS]
        address = self.addresses[number - 1] if self.addresses else None
        if address is not None:
            host, port = address
            cells[5] += " " + ("[" + host + "]" if ":" in host else host) + ":" + str(port)
        return cells

    def rows_in(self, index):
        return [self.row(n) for n in self.orders[index]]

    @staticmethod
    def as_accessible(rows):
        return [[blanks_collapsed(cell) for cell in row] for row in rows]


class PageTest(unittest.TestCase):
    def load(self, export):
        DRIVER.get_log("performance")  # what came before this page
        DRIVER.get_log("browser")
        DRIVER.get(export.url)
        self.assertEqual(DRIVER.execute_script("return document.readyState"), "complete")

    def shown_rows(self):
        return [cells for visible, cells in DRIVER.execute_script(ROWS_JS) if visible]

    def assert_quiet(self, export):
        """No console message of any kind, and no request for anything but the page (the
        browser's own pages, chrome://, load what they load)."""
        self.assertEqual(DRIVER.get_log("browser"), [])
        urls = []
        for entry in DRIVER.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                if not message["params"].get("documentURL", "").startswith("chrome://"):
                    urls.append(message["params"]["request"]["url"])
        self.assertEqual(set(urls), {export.url})

    def heading_button(self, heading):
        for button in DRIVER.find_elements(By.CSS_SELECTOR, "#sites thead th button"):
            if button.text.rstrip(" ▲▼") == heading:
                return button
        self.fail("no button for " + heading)

    def sort_states(self):
        return DRIVER.execute_script(
            "return Array.from(document.querySelectorAll('#sites thead th'), th => th.getAttribute('aria-sort'));")

    def test_sample_page_sorts_as_the_door_and_filters(self):
        export = Export(self, lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report))
        self.load(export)
        count = len(export.records)
        self.assertEqual(count, 169)
        self.assertEqual(DRIVER.title, "The Vesk List")
        self.assertEqual(DRIVER.find_element(By.TAG_NAME, "caption").text,
                         "The Vesk List: 169 sites, built 2026-12-20 04:00 UTC")
        self.assertEqual(DRIVER.find_element(By.ID, "shown").text, "All 169 sites shown")
        self.assertEqual(self.shown_rows(), export.rows_in("BBSNAME"))
        self.assertEqual(self.sort_states(), [None] * 5 + ["ascending", None, None])
        DRIVER.save_screenshot(ARGS.screenshot)
        if os.environ.get("VESK_UPDATE_SCREENSHOT") == "1":
            shutil.copyfile(ARGS.screenshot, ARGS.docs_screenshot)

        # Each heading: the door's order for it, then the same reversed; BBS Name, which
        # the rows start sorted by, first, so that its first click reverses it.
        for i in [5, 0, 1, 2, 3, 4, 6, 7]:
            heading, index, _ = COLUMNS[i]
            with self.subTest(heading=heading):
                button = self.heading_button(heading)
                expected = export.rows_in(index)
                clicks = [("ascending", expected), ("descending", expected[::-1])]
                if self.sort_states()[i] == "ascending":
                    clicks.reverse()
                for state, rows in clicks:
                    button.click()
                    self.assertEqual(self.shown_rows(), rows, state)
                    self.assertEqual(accessible_table()[0], Export.as_accessible(rows), state)
                    self.assertEqual(self.sort_states(), [state if k == i else None for k in range(8)])
        # The orders differ from each other, so a heading sorting by the wrong index fails.
        self.assertEqual(len({tuple(export.orders[index]) for _, index, _ in COLUMNS}), 8)

        # The filter keeps exactly the rows with the text in some field, in any case, in
        # the order sorted; the count says how many.
        filter_box = DRIVER.find_element(By.ID, "filter")
        self.assertEqual(DRIVER.find_element(By.CSS_SELECTOR, "label[for=filter]").text, "Filter")
        self.heading_button("City").click()
        filter_box.send_keys("dAl")
        wanted = [row for row in export.rows_in("CITY") if any("dal" in cell.lower() for cell in row)]
        self.assertTrue(0 < len(wanted) < count)
        self.assertEqual(self.shown_rows(), wanted)
        self.assertEqual(DRIVER.find_element(By.ID, "shown").text, f"{len(wanted)} of 169 sites shown")
        self.assertEqual(accessible_table(),
                         (Export.as_accessible(wanted), ("polite", f"{len(wanted)} of 169 sites shown")))
        self.heading_button("City").click()
        self.assertEqual(self.shown_rows(), wanted[::-1])
        self.assertEqual(accessible_table()[0], Export.as_accessible(wanted[::-1]))
        filter_box.send_keys("zzz")
        self.assertEqual(self.shown_rows(), [])
        self.assertEqual(DRIVER.find_element(By.ID, "shown").text, "0 of 169 sites shown")
        self.assertEqual(accessible_table(), ([], ("polite", "0 of 169 sites shown")))
        filter_box.clear()
        filter_box.send_keys(" ")  # clear() sends no input event; a blank and a backspace do
        filter_box.send_keys("\b")
        self.assertEqual(self.shown_rows(), export.rows_in("CITY")[::-1])
        self.assertEqual(DRIVER.find_element(By.ID, "shown").text, "All 169 sites shown")
        self.assertEqual(accessible_table(),
                         (Export.as_accessible(export.rows_in("CITY")[::-1]), ("polite", "All 169 sites shown")))
        self.assert_quiet(export)

    def test_the_last_builds_changes_marked_and_the_removed_listed(self):
        lists = {}

        def two_builds(d):
            db.build_sample(d, ARGS.vlcreate, ARGS.report)
            with open(os.path.join(d, "VESKLIST.CHG"), "rb") as f:
                lists["first"] = f.read()
            db.build_next(d, ARGS.vlcreate, ARGS.report)

        export = Export(self, two_builds)
        self.load(export)
        self.assertRegex(DRIVER.find_element(By.ID, "changes").text,
                         r"^The last update, \d{4}-\d\d-\d\d \d\d:\d\d: 1 new, 1 changed, 1 removed "
                         r"\(listed below the table\)\.$")
        marks_js = ("return Array.from(document.querySelectorAll('#sites tbody tr'), r => "
                    "[r.cells[0].querySelector('summary, span') ? r.cells[0].querySelector('summary, span').textContent"
                    " : '', Array.from(r.cells, c => c.textContent).slice(1)]);")

        def marks():
            return {cells[5]: mark for mark, cells in DRIVER.execute_script(marks_js) if mark}

        # The mark is words in the first column, the rest of the row as before.
        self.assertEqual(marks(), {"New Cellar BBS": "New", "Crystal Depot II": "Changed"})
        self.assertEqual([cells for _, cells in DRIVER.execute_script(marks_js)], export.rows_in("BBSNAME"))
        # A changed row opens to what it was.
        summary = DRIVER.find_element(By.CSS_SELECTOR, "#sites details.mark summary")
        details = DRIVER.find_element(By.CSS_SELECTOR, "#sites details.mark")
        self.assertEqual(details.text, "Changed")
        summary.click()
        self.assertEqual(details.text.split("\n"), ["Changed", "Before the update:", "BBS Name", "Crystal Depot BBS"])
        # Every column still sorts as the door's index; Update puts the new, then the
        # changed first.
        self.heading_button("City").click()
        self.assertEqual([cells for _, cells in DRIVER.execute_script(marks_js)], export.rows_in("CITY"))
        self.heading_button("Update").click()
        shown = DRIVER.execute_script(marks_js)
        self.assertEqual([mark for mark, _ in shown[:3]], ["New", "Changed", ""])
        self.assertEqual([cells for _, cells in shown[2:]],
                         [row for row in export.rows_in("BBSNAME") if row[5] not in marks()])
        # The removed site, as the first build had it, in a table of its own.
        self.assertEqual(DRIVER.find_element(By.ID, "removed-caption").text, "Removed in the last update: 1 site")
        removed = DRIVER.execute_script("return Array.from(document.querySelectorAll('#removed tbody tr'), "
                                        "r => Array.from(r.cells, c => c.textContent));")
        self.assertEqual([row[5] for row in removed], ["CELLAR DOOR BBS"])
        self.assertEqual(removed[0][4], " 9002")
        self.assert_quiet(export)

        # The first build's list beside these records is none of theirs, and the page is
        # the one without any list, byte for byte; so is a first build's page.
        def page_of(d):
            run = db.run_vlexport(ARGS.vlexport, "-C", d, "--html", "-")
            self.assertEqual(run.returncode, 0, run.stderr)
            return run.stdout

        with open(os.path.join(export.dir, "VESKLIST.CHG"), "wb") as f:
            f.write(lists["first"])
        stale = page_of(export.dir)
        os.unlink(os.path.join(export.dir, "VESKLIST.CHG"))
        self.assertEqual(stale, page_of(export.dir))
        self.assertNotIn(b"Update", stale)
        first = Export(self, lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report))
        self.assertTrue(os.path.exists(os.path.join(first.dir, "VESKLIST.CHG")))
        built_first = page_of(first.dir)
        os.unlink(os.path.join(first.dir, "VESKLIST.CHG"))
        self.assertEqual(built_first, page_of(first.dir))

    def test_policy_names_the_exact_script_and_style(self):
        export = Export(self, lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report))
        with open(export.page, encoding="utf-8") as f:
            page = f.read()

        def digest(tag):
            body = re.search(f"<{tag}>(.*?)</{tag}>", page, re.S).group(1)
            return "'sha256-" + base64.b64encode(hashlib.sha256(body.encode()).digest()).decode() + "'"

        policy = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', page).group(1)
        self.assertEqual(policy, f"default-src 'none'; script-src {digest('script')}; style-src {digest('style')}")
        self.assertLess(os.path.getsize(export.page), 400 * 1024)

    def test_without_javascript_every_row_shows(self):
        export = Export(self, lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report))
        DRIVER.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.load(export)
            # The WebDriver's own script runs; the page's does not: every row shown, in BBS
            # Name order, and no buttons, no filter.
            self.assertEqual(len(DRIVER.find_elements(By.CSS_SELECTOR, "#sites tbody tr")), 169)
            self.assertEqual(self.shown_rows(), export.rows_in("BBSNAME"))
            self.assertEqual(DRIVER.find_elements(By.CSS_SELECTOR, "th button"), [])
            self.assertFalse(DRIVER.find_element(By.ID, "tools").is_displayed())
            self.assertEqual(self.sort_states(), [None] * 5 + ["ascending", None, None])
        finally:
            DRIVER.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def test_phone_dark_and_print(self):
        export = Export(self, lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report))
        try:
            DRIVER.set_window_size(375, 700)
            self.load(export)
            widths = DRIVER.execute_script(
                "const box = document.querySelector('.box'), page = document.documentElement;"
                "return [page.scrollWidth, page.clientWidth, box.scrollWidth, box.clientWidth];")
            self.assertLessEqual(widths[0], widths[1], "the page itself scrolls sideways")
            self.assertGreater(widths[2], widths[3], "the table does not scroll in its box")

            background = "return getComputedStyle(document.documentElement).backgroundColor"
            self.assertEqual(DRIVER.execute_script(background), "rgb(255, 255, 255)")
            DRIVER.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            self.assertEqual(DRIVER.execute_script(background), "rgb(20, 20, 20)")

            DRIVER.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print", "features": []})
            printed = DRIVER.execute_script(
                "return [getComputedStyle(document.getElementById('tools')).display,"
                " getComputedStyle(document.querySelector('.box')).overflowX,"
                " getComputedStyle(document.documentElement).backgroundColor];")
            self.assertEqual(printed, ["none", "visible", "rgb(255, 255, 255)"])
            self.assert_quiet(export)
        finally:
            DRIVER.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})
            DRIVER.set_window_size(1280, 760)

    def test_fields_of_markup_are_text(self):
        export = Export(self, lambda d: db.write_database(d, db.odd_records()))
        self.load(export)
        self.assertEqual(self.shown_rows(), export.rows_in("BBSNAME"))
        shown = json.dumps(self.shown_rows(), ensure_ascii=False)
        for text in ("<script>window.x=1</script>", '"onmouseover=window.y=1', "& 555 &amp;",
                     "<img src=x onerror=window.z=1>", "Line♪End◙Here♪◙"):
            self.assertIn(json.dumps(text, ensure_ascii=False)[1:-1], shown)
        # Nothing of it became markup or ran.
        self.assertEqual(DRIVER.execute_script(
            "return [document.scripts.length, document.images.length,"
            " document.querySelectorAll('[onmouseover], tbody *:not(tr):not(td)').length,"
            " typeof window.x, typeof window.y, typeof window.z];"),
            [1, 0, 0, "undefined", "undefined", "undefined"])
        DRIVER.find_element(By.ID, "filter").send_keys("<script>")
        self.assertEqual(len(self.shown_rows()), 1)
        self.assert_quiet(export)

    def test_sites_that_answered_marked_and_filtered(self):
        # Every site with an address; the first of each three answered at the last
        # probe, the second did not, the third was never tried.
        hostile = "<img src=x onerror=window.q=1> Board"
        def probes(records):
            results = []
            for i, record in enumerate(records):
                node = db.text_of(record["node_id"]).rstrip()
                if i % 3 == 0:
                    results.append((node, f"bbs{i}.example.org", 23, "answered", 1798977600, 1798977600, 0,
                                    hostile if i == 0 else f"Board {i} BBS"))
                elif i % 3 == 1:
                    results.append((node, f"bbs{i}.example.org", 23, "no-answer", 1798977600, None, 3, ""))
            return results
        fill = lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report)
        probe_dir = tempfile.TemporaryDirectory()
        self.addCleanup(probe_dir.cleanup)
        fill(probe_dir.name)
        count = len(db.read_records(probe_dir.name))
        export = Export(self, fill, [(f"bbs{i}.example.org", 23) for i in range(count)], probes)
        self.load(export)

        def expected(number):
            cells = export.row(number)
            if (number - 1) % 3 == 0:
                cells[5] += " Answered 2027-01-03 " + (hostile if number == 1 else f"Board {number - 1} BBS")
            return cells
        order = export.orders["BBSNAME"]
        self.assertEqual([[blanks_collapsed(c) for c in row] for row in self.shown_rows()],
                         [[blanks_collapsed(c) for c in expected(n)] for n in order])
        box = DRIVER.find_element(By.ID, "answering")
        self.assertEqual(DRIVER.find_element(By.CSS_SELECTOR, "label.answering").text, "answering")
        box.click()
        answering = [n for n in order if (n - 1) % 3 == 0]
        self.assertEqual([[blanks_collapsed(c) for c in row] for row in self.shown_rows()],
                         [[blanks_collapsed(c) for c in expected(n)] for n in answering])
        self.assertEqual(DRIVER.find_element(By.ID, "shown").text,
                         f"{len(answering)} of {count} sites shown")
        # With the text filter too; then the box off again gives the whole table back.
        DRIVER.find_element(By.ID, "filter").send_keys("<img")
        self.assertEqual(len(self.shown_rows()), 1)
        DRIVER.find_element(By.ID, "filter").clear()
        DRIVER.execute_script("document.getElementById('filter').dispatchEvent(new Event('input'));")
        box.click()
        self.assertEqual(len(self.shown_rows()), count)
        self.assertEqual(DRIVER.execute_script(
            "return [document.images.length, typeof window.q, document.querySelectorAll('tr.answering').length];"),
            [0, "undefined", len(answering)])
        self.assert_quiet(export)

    def test_empty_database(self):
        export = Export(self, lambda d: db.write_database(d, []))
        self.load(export)
        self.assertEqual(DRIVER.find_element(By.TAG_NAME, "caption").text,
                         "The Vesk List: 0 sites, built 2026-12-20 04:00 UTC")
        for heading, _, _ in COLUMNS:
            self.heading_button(heading).click()
        DRIVER.find_element(By.ID, "filter").send_keys("x")
        self.assertEqual(DRIVER.execute_script("return document.querySelector('#sites tbody').innerHTML.trim()"), "")
        self.assertEqual(DRIVER.find_element(By.ID, "shown").text, "All 0 sites shown")
        self.assert_quiet(export)

    def timings(self, export):
        """The page's load, then each sort and each filter keystroke until the frame after
        it has been drawn, in milliseconds."""
        self.load(export)
        ready = DRIVER.execute_script("return performance.getEntriesByType('navigation')[0].loadEventEnd;")
        timed = ("const [what, arg, done] = arguments; const t0 = performance.now();"
                 "if (what === 'sort') { document.querySelectorAll('#sites thead th button')[arg].click(); }"
                 "else { const f = document.getElementById('filter'); f.value = arg;"
                 "       f.dispatchEvent(new Event('input')); }"
                 "requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));")
        sorts = [DRIVER.execute_async_script(timed, "sort", i) for i in list(range(8)) + [1, 1]]
        keys = [DRIVER.execute_async_script(timed, "filter", text)
                for text in ("t", "to", "tow", "town", "town1", "town1", "town", "tow", "to", "t", "")]
        self.assertEqual(len(self.shown_rows()), len(export.records))
        self.assert_quiet(export)
        return ready, sorts, keys

    def test_every_site_in_the_accessibility_tree_of_a_full_directory(self):
        # 1600 rows: most of them in groups of rows far from the screen, which the browser
        # does not lay out; in the tree each is there all the same, and a filtered-out
        # one is not. Most sites have a telnet link in their BBS Name cell, which the
        # sorts carry from row to row.
        export = Export(self, write_full_directory, FULL_DIRECTORY_ADDRESSES)
        self.load(export)
        self.assertEqual(len(DRIVER.find_elements(By.CSS_SELECTOR, "#sites a[href^='telnet://']")), 1200)
        count = len(export.records)
        self.assertEqual(accessible_table(), (Export.as_accessible(export.rows_in("BBSNAME")),
                                              ("polite", f"All {count} sites shown")))
        self.heading_button("City").click()
        self.assertEqual(self.shown_rows(), export.rows_in("CITY"))
        self.assertEqual(accessible_table()[0], Export.as_accessible(export.rows_in("CITY")))
        # From the bottom of the page the groups near the screen are others.
        DRIVER.execute_script("window.scrollTo(0, document.body.scrollHeight);")
        self.heading_button("Phone Number").click()
        expected = export.rows_in("PHONE")
        self.assertEqual(self.shown_rows(), expected)
        self.assertEqual(accessible_table()[0], Export.as_accessible(expected))

        # Rows kept from all over the table, then from fewer than two groups.
        filter_box = DRIVER.find_element(By.ID, "filter")
        for text in ("town1", "town11"):
            filter_box.clear()
            filter_box.send_keys(text)
            wanted = [row for row in expected if any(text in cell.lower() for cell in row)]
            with self.subTest(filter=text, kept=len(wanted)):
                self.assertEqual(self.shown_rows(), wanted)
                self.assertEqual(accessible_table(),
                                 (Export.as_accessible(wanted), ("polite", f"{len(wanted)} of {count} sites shown")))
        self.heading_button("Phone Number").click()
        self.assertEqual(accessible_table()[0], Export.as_accessible(wanted[::-1]))
        for _ in "town11":
            filter_box.send_keys("\b")
        self.assertEqual(accessible_table(), (Export.as_accessible(expected[::-1]),
                                              ("polite", f"All {count} sites shown")))
        self.assert_quiet(export)

    def test_speed(self):
        # Timed in this browser, with accessibility on, and in one without it, as a browser
        # runs when nothing asks for its accessibility tree.
        global DRIVER
        with_accessibility = DRIVER
        without = start_browser(accessibility=False)
        try:
            for name, export in (("sample", Export(self, lambda d: db.build_sample(d, ARGS.vlcreate, ARGS.report))),
                                 ("1600 sites", Export(self, write_full_directory)),
                                 ("1600 sites, 1200 with a telnet link",
                                  Export(self, write_full_directory, FULL_DIRECTORY_ADDRESSES))):
                size = os.path.getsize(export.page)
                self.assertLess(size, 400 * 1024)
                for accessibility, DRIVER in (("on", with_accessibility), ("off", without)):
                    ready, sorts, keys = self.timings(export)
                    print(f"\n{name}, accessibility {accessibility}: page {size} bytes, loaded in {ready:.0f} ms;"
                          f" sorts {min(sorts):.0f} to {max(sorts):.0f} ms (median {statistics.median(sorts):.0f});"
                          f" filter keystrokes {min(keys):.0f} to {max(keys):.0f} ms"
                          f" (median {statistics.median(keys):.0f})", file=sys.stderr)
                    # Not the goal (a loaded machine misses it), only a page that has gone wrong.
                    self.assertLess(max(sorts + keys), 3000)
        finally:
            DRIVER = with_accessibility
            without.quit()


def write_full_directory(directory):
    """A database of 1600 sites, the builder's limit, with fields about as long as the
    network's."""
    records = []
    for i in range(1, 1601):
        records.append({
            "state_country": ["TX", "WA", "CA", "NY", "FL", "OR", "NZ", "DE"][i * 7 % 8].encode(),
            "city": f"Town{i * 37 % 211}".encode(), "hub_id": f"H{i % 17}".encode(),
            "node_id": f"node-{i * 13 % 997}".encode(), "site_number": str(i).rjust(5).encode(),
            "bbs_name": f"Board number {i * 101 % 1601} BBS".encode(),
            "phone_number": f"(555) 555-{1000 + i % 9000}".encode(),
            "sysop_name": f"Sysop Firstname Op{i * 53 % 1499}".encode(),
            "sysop_last_name": f"Op{i * 53 % 1499}".encode()})
    db.write_database(directory, records)


# Three sites of four reached by telnet, by name, IPv4 or IPv6 address.
FULL_DIRECTORY_ADDRESSES = [None if i % 4 == 3 else
                            [(f"bbs{i}.example.org", 23), (f"192.0.2.{i % 250 + 1}", 2300 + i % 100),
                             (f"2001:db8::{i:x}", 23)][i % 4] for i in range(1600)]


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--vlexport", "--vlcreate", "--report", "--screenshot", "--docs-screenshot"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
