#!/usr/bin/env python3
"""vlexport's JSON and CSV read back with Python's own json and csv: equal to the database
field for field, for the sample database (built by the real vlcreate, from the report and
from the example nodelist) and for one whose fields hold quotes, commas, CR and LF bytes,
control bytes and every high CP437 byte; and the JSON as docs/vlexport.schema.json
describes it.

  export_files_test.py --vlexport PATH --vlcreate PATH --report LOCATE.RPT --schema PATH
"""

import argparse
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vesk_export as db  # noqa: E402

ARGS = None


def expected_record(record):
    site = {}
    for name, _, _ in db.FIELDS:
        site[name] = db.text_of(record[name])
        if name == "site_number":
            site["site_number_value"] = db.site_number_value(record[name])
    return site


def expected_site(record, address=None):
    site = expected_record(record)
    site["telnet"] = None if address is None else {"host": address[0], "port": address[1]}
    site["probe"] = None
    return site


def check_schema(test, schema, document):
    """The document against the schema file, by Debian's python3-jsonschema; and its
    members in the schema's order, which JSON Schema leaves open."""
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
              for e in jsonschema.Draft202012Validator(schema).iter_errors(document)]
    test.assertEqual(errors, [])
    test.assertEqual(list(document), schema["required"])
    record = schema["$defs"]["record"]["required"]
    for entry in document["sites"]:
        test.assertEqual(list(entry), record + schema["$defs"]["site"]["required"])
    for entry in (document["changes"] or {}).get("removed", []):
        test.assertEqual(list(entry), record)


class ExportFilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def export(self, stderr=b""):
        run = db.run_vlexport(ARGS.vlexport, "-C", self.dir, "--json", "sites.json", "--csv", "sites.csv",
                              "--title", "Vesk \"Net\" ✓")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, stderr)
        with open(os.path.join(self.dir, "sites.json"), encoding="utf-8") as f:
            document = json.load(f)
        with open(os.path.join(self.dir, "sites.csv"), "rb") as f:
            raw_csv = f.read()
        return document, raw_csv

    def check_exports(self, stderr=b"", addresses=None):
        """With `addresses`, the database carries them (one per record, or None)."""
        records = db.read_records(self.dir)
        document, raw_csv = self.export(stderr)
        with open(ARGS.schema, encoding="utf-8") as f:
            check_schema(self, json.load(f), document)

        self.assertEqual(document["title"], "Vesk \"Net\" ✓")
        self.assertRegex(document["built"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00$")
        self.assertEqual(document["site_count"], len(records))
        telnet = addresses or [None] * len(records)
        self.assertEqual(document["sites"], [expected_site(r, a) for r, a in zip(records, telnet)])

        # Every line ends in CR LF; no raw control character is anywhere else.
        self.assertTrue(raw_csv.endswith(b"\r\n"))
        self.assertNotIn(b"\n", raw_csv.replace(b"\r\n", b""))
        self.assertNotIn(b"\r", raw_csv.replace(b"\r\n", b""))
        self.assertFalse([b for b in raw_csv.replace(b"\r\n", b"") if b < 0x20 or b == 0x7F])
        rows = list(csv.reader(io.StringIO(raw_csv.decode("utf-8"), newline="")))
        order = db.read_index(self.dir, "BBSNAME")
        fields = [[db.text_of(records[n - 1][name]) for name, _, _ in db.FIELDS] for n in order]
        if addresses is None:
            self.assertEqual(rows[0], db.CSV_HEADER)
            self.assertEqual(rows[1:], fields)
        else:
            def text(address):
                if address is None:
                    return ""
                host = "[" + address[0] + "]" if ":" in address[0] else address[0]
                return host + ":" + str(address[1])
            self.assertEqual(rows[0], db.CSV_HEADER + ["Telnet"] + db.CSV_PROBE_HEADER)
            self.assertEqual(rows[1:], [f + [text(addresses[n - 1])] + [""] * len(db.CSV_PROBE_HEADER)
                                        for f, n in zip(fields, order)])
        return records, document, rows

    def test_sample_database(self):
        db.build_sample(self.dir, ARGS.vlcreate, ARGS.report)
        records, document, rows = self.check_exports()
        self.assertEqual(len(records), 169)
        self.assertEqual(len(rows), 170)

    def test_database_of_odd_bytes(self):
        db.write_database(self.dir, db.odd_records())
        records, document, rows = self.check_exports()
        sites = document["sites"]
        # The reader's view of the hard cases, spelt out.
        self.assertEqual(sites[1]["city"], "Dal, las")
        self.assertEqual(sites[1]["bbs_name"], '"Quoted" Board, Inc.')
        self.assertEqual(sites[1]["sysop_name"], "Line♪End◙Here♪◙")
        self.assertEqual(sites[1]["sysop_last_name"], "♪◙")
        self.assertEqual(sites[1]["site_number"], "  500")
        self.assertEqual(sites[1]["site_number_value"], 500)
        self.assertEqual(sites[2]["site_number_value"], None)
        self.assertEqual(sites[3]["state_country"], " ☺")
        self.assertEqual(sites[3]["city"], "Nul in it")
        self.assertEqual(sites[3]["hub_id"], "←[2J")
        self.assertEqual(sites[3]["node_id"], "⌂•")
        self.assertEqual(sites[3]["site_number_value"], None)
        self.assertEqual(sites[3]["phone_number"], "  lead blanks")
        # 0x80 to 0xFE across the fields (the last name's width cuts off 0xFF).
        self.assertEqual("".join(sites[2][name] for name, _, _ in db.FIELDS if name != "site_number"),
                         bytes(range(0x80, 0xFF)).decode("cp437"))
        self.assertIn(['WA', 'Dal, las', 'H"2', 'a,b"c', '  500', '"Quoted" Board, Inc.', "'single'",
                       "Line♪End◙Here♪◙", "♪◙"], rows)

    def test_telnet_addresses(self):
        db.build_sample(self.dir, ARGS.vlcreate, ARGS.report)
        count = len(db.read_records(self.dir))
        hosts = [("bbs.example.org", 23), ("192.0.2.7", 2323), ("2001:db8::1", 65535), ("a-b.example", 1)]
        addresses = [hosts[k % 5] if k % 5 < len(hosts) else None for k in range(count)]
        db.write_addresses(self.dir, addresses)
        self.check_exports(addresses=addresses)

    def test_probe_results(self):
        # vlprobe's results beside a database with addresses: each site's own, by Node
        # ID and address, in the JSON as the schema says and in the CSV's five columns.
        db.build_sample(self.dir, ARGS.vlcreate, ARGS.report)
        records = db.read_records(self.dir)
        addresses = [("bbs%d.example.org" % k, 23) for k in range(len(records))]
        db.write_addresses(self.dir, addresses)
        node = lambda k: db.text_of(records[k]["node_id"]).rstrip()
        db.write_probes(self.dir, [
            (node(0), "bbs0.example.org", 23, "answered", 1798977600, 1798977600, 0, 'Big "D" <BBS>, v2'),
            (node(1), "bbs1.example.org", 23, "no-answer", 1798977600, 1797076800, 4, "Old Board"),
            (node(2), "bbs2.example.org", 2323, "refused", 1798977600, None, 1, ""),  # another port
        ])
        document, raw_csv = self.export()
        with open(ARGS.schema, encoding="utf-8") as f:
            check_schema(self, json.load(f), document)
        sites = document["sites"]
        self.assertEqual(sites[0]["probe"], {"outcome": "answered", "tried": "2027-01-03T12:00:00Z",
                                             "answered": "2027-01-03T12:00:00Z", "misses": 0,
                                             "banner": 'Big "D" <BBS>, v2'})
        self.assertEqual(sites[1]["probe"], {"outcome": "no answer", "tried": "2027-01-03T12:00:00Z",
                                             "answered": "2026-12-12T12:00:00Z", "misses": 4, "banner": "Old Board"})
        self.assertEqual([s["probe"] for s in sites[2:]], [None] * (len(sites) - 2))
        rows = list(csv.reader(io.StringIO(raw_csv.decode("utf-8"), newline="")))
        self.assertEqual(rows[0][-6:], ["Telnet"] + db.CSV_PROBE_HEADER)
        by_node = {row[3]: row for row in rows[1:]}
        self.assertEqual(by_node[node(0)][-5:], ["answered", "2027-01-03T12:00:00Z", "2027-01-03T12:00:00Z", "0",
                                                 'Big "D" <BBS>, v2'])
        self.assertEqual(by_node[node(2)][-5:], [""] * 5)

    def test_a_list_build(self):
        # The example network's nodelist through the real vlcreate: the addresses it
        # installs are those the exports give, each site's own.
        nodelist = os.path.join(os.path.dirname(ARGS.report), "NODELIST.198")
        run = subprocess.run([ARGS.vlcreate, "-C", self.dir, "--nodelist", nodelist], capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        records, document, _ = self.check_exports(addresses=self.installed_addresses())
        by_name = {site["bbs_name"]: site["telnet"] for site in document["sites"]}
        self.assertEqual(by_name["Maple Byte"], {"host": "maplebyte.example", "port": 2323})
        self.assertEqual(by_name["Mont Royal Data"], {"host": "192.0.2.17", "port": 23})
        self.assertIsNone(by_name["Far South"])  # its INA is no host name
        self.assertIsNone(by_name["Othernet Help Desk"])  # no ITN

    def installed_addresses(self):
        """The sites' addresses as VESKLIST.TEL holds them: (host, port) or None."""
        with open(os.path.join(self.dir, "VESKLIST.TEL"), "rb") as f:
            lines = f.read().decode("ascii").split("\r\n")
        self.assertEqual(lines[-1], "")
        addresses = []
        for line in lines[2:-1]:
            port, _, host = line.partition(" ")
            addresses.append((host, int(port)) if line else None)
        return addresses

    def test_changes_of_a_list_build(self):
        # The example list and, a week on, its diff: the sites named by Node ID too, as
        # their Site Numbers repeat from net to net, and the board that moved to another
        # host (its record as it was) changed, in the summary, the JSON and the bulletin.
        examples = os.path.dirname(ARGS.report)
        for args in (["--nodelist", "NODELIST.198"], ["--nodediff", "NODEDIFF.205"]):
            run = subprocess.run([ARGS.vlcreate, "-C", self.dir, *args], capture_output=True, cwd=examples)
            self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(run.stdout.endswith(b"against the previous 41 sites: 3 added, 1 removed, 1 changed\n"),
                        run.stdout)
        addresses = self.installed_addresses()
        records, document, _ = self.check_exports(addresses=addresses)
        changes = document["changes"]
        sites = document["sites"]
        for entry in changes["added"] + changes["changed"]:
            self.assertEqual(entry["node_id"], sites[entry["index"]]["node_id"])
        self.assertLess(len({site["site_number"] for site in sites}), len(sites))
        self.assertEqual([sites[a["index"]]["bbs_name"] for a in changes["added"]],
                         ["Back From Fishing", "Old Port Online", "Coral Coast"])
        moved = next(i for i, site in enumerate(sites) if site["bbs_name"] == "Mont Royal Data")
        self.assertEqual(changes["changed"], [{
            "index": moved, "site_number": "    2", "site_number_value": 2, "node_id": "1337:110/2",
            "old": {"telnet": {"host": "192.0.2.17", "port": 23}}}])
        self.assertEqual(sites[moved]["telnet"], {"host": "mrdata.example", "port": 2323})

        run = db.run_vlexport(ARGS.vlexport, "-C", self.dir, "--bulletin-text", "-")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.decode("cp437").split("\r\n")
        self.assertIn("43 sites: 3 new, 1 changed, 1 removed.", lines)
        at = lines.index("Changed: 1")
        self.assertEqual(lines[at + 1:at + 3], ["  Mont Royal Data                Montreal, QC           1337:110/2",
                                                "      Telnet: 192.0.2.17:23 -> mrdata.example:2323"])

    def test_changes_of_the_next_build(self):
        db.build_sample(self.dir, ARGS.vlcreate, ARGS.report)
        first = db.read_records(self.dir)
        _, document, _ = self.check_exports()
        self.assertFalse(document["changes"]["earlier_database"])
        self.assertEqual([a["index"] for a in document["changes"]["added"]], list(range(len(first))))
        with open(os.path.join(self.dir, "VESKLIST.CHG"), "rb") as f:
            first_list = f.read()

        db.build_next(self.dir, ARGS.vlcreate, ARGS.report)
        records, document, _ = self.check_exports()
        changes = document["changes"]
        # What changed, worked out from the two record files by site number.
        old = {r["site_number"]: r for r in first}
        new = {r["site_number"]: (i, r) for i, r in enumerate(records)}
        self.assertEqual(changes["previous_site_count"], len(first))
        self.assertTrue(changes["earlier_database"])
        self.assertEqual([(a["index"], a["site_number"]) for a in changes["added"]],
                         [(i, db.text_of(r["site_number"])) for n, (i, r) in new.items() if n not in old])
        self.assertEqual(changes["removed"], [expected_record(r) for n, r in old.items() if n not in new])
        expected_changed = []
        for n, (i, r) in new.items():
            if n in old and old[n] != r:
                was = {name: db.text_of(old[n][name]) for name, _, _ in db.FIELDS if old[n][name] != r[name]}
                expected_changed.append((i, was))
        self.assertEqual([(c["index"], c["old"]) for c in changes["changed"]], expected_changed)
        self.assertEqual(len(changes["added"]) + len(changes["changed"]) + len(changes["removed"]), 3)

        # The first build's list beside the next build's records is none of theirs.
        with open(os.path.join(self.dir, "VESKLIST.CHG"), "wb") as f:
            f.write(first_list)
        _, document, _ = self.check_exports(stderr=b"vlexport: VESKLIST.CHG: a list of 169 sites, of other records "
                                                   b"than the 169 in place; exported without the changes\n")
        self.assertIsNone(document["changes"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--vlexport", "--vlcreate", "--report", "--schema"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
