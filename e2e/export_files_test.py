#!/usr/bin/env python3
"""vlexport's JSON and CSV read back with Python's own json and csv: equal to the database
field for field, for the sample database (built by the real vlcreate) and for one whose
fields hold quotes, commas, CR and LF bytes, control bytes and every high CP437 byte; and
the JSON as docs/vlexport.schema.json describes it.

  export_files_test.py --vlexport PATH --vlcreate PATH --report LOCATE.RPT --schema PATH
"""

import argparse
import csv
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vesk_export as db  # noqa: E402

ARGS = None


def expected_site(record):
    site = {}
    for name, _, _ in db.FIELDS:
        site[name] = db.text_of(record[name])
        if name == "site_number":
            site["site_number_value"] = db.site_number_value(record[name])
    return site


def check_schema(test, schema, value, where="$"):
    """The part of JSON Schema the schema file uses: type, required, properties,
    additionalProperties false, items, minimum."""
    types = schema.get("type")
    if types is not None:
        types = types if isinstance(types, list) else [types]
        kinds = {"object": dict, "array": list, "string": str, "null": type(None)}
        ok = any((t == "integer" and isinstance(value, int) and not isinstance(value, bool))
                 or (t in kinds and isinstance(value, kinds[t])) for t in types)
        test.assertTrue(ok, f"{where}: {value!r} is not {types}")
    if "minimum" in schema and isinstance(value, int):
        test.assertGreaterEqual(value, schema["minimum"], where)
    if isinstance(value, dict):
        test.assertEqual(list(value), schema.get("required", list(value)), f"{where}: members")
        if schema.get("additionalProperties") is False:
            test.assertLessEqual(set(value), set(schema.get("properties", {})), where)
        for key, sub in schema.get("properties", {}).items():
            if key in value:
                check_schema(test, sub, value[key], f"{where}.{key}")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            check_schema(test, schema["items"], item, f"{where}[{i}]")


class ExportFilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def export(self):
        run = db.run_vlexport(ARGS.vlexport, "-C", self.dir, "--json", "sites.json", "--csv", "sites.csv",
                              "--title", "Vesk \"Net\" ✓")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        with open(os.path.join(self.dir, "sites.json"), encoding="utf-8") as f:
            document = json.load(f)
        with open(os.path.join(self.dir, "sites.csv"), "rb") as f:
            raw_csv = f.read()
        return document, raw_csv

    def check_exports(self):
        records = db.read_records(self.dir)
        document, raw_csv = self.export()
        with open(ARGS.schema, encoding="utf-8") as f:
            check_schema(self, json.load(f), document)

        self.assertEqual(document["title"], "Vesk \"Net\" ✓")
        self.assertRegex(document["built"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00$")
        self.assertEqual(document["site_count"], len(records))
        self.assertEqual(document["sites"], [expected_site(r) for r in records])

        # Every line ends in CR LF; no raw control character is anywhere else.
        self.assertTrue(raw_csv.endswith(b"\r\n"))
        self.assertNotIn(b"\n", raw_csv.replace(b"\r\n", b""))
        self.assertNotIn(b"\r", raw_csv.replace(b"\r\n", b""))
        self.assertFalse([b for b in raw_csv.replace(b"\r\n", b"") if b < 0x20 or b == 0x7F])
        rows = list(csv.reader(io.StringIO(raw_csv.decode("utf-8"), newline="")))
        self.assertEqual(rows[0], db.CSV_HEADER)
        order = db.read_index(self.dir, "BBSNAME")
        self.assertEqual(rows[1:], [[db.text_of(records[n - 1][name]) for name, _, _ in db.FIELDS] for n in order])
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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--vlexport", "--vlcreate", "--report", "--schema"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
