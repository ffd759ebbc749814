#!/usr/bin/env python3
"""Writes examples/LOCATE.RPT: a fictional network site report in the report's column layout.

Deterministic (fixed seed, standard library only); run it from anywhere to regenerate the
file beside this script:  python3 examples/make_locate_rpt.py
Every town, board and person in it is invented; phone numbers use the 555-01xx range.
"""

import argparse
import os
import random

# (code, towns); the two-letter codes that stand for countries come last.
REGIONS = [
    ("AZ", ["Copperwell", "Dunmesa", "Saguaro Flat"]),
    ("CA", ["Bellwater", "Oakhollow", "Quillhaven", "Redfern Bay"]),
    ("CO", ["Aspenridge", "Marrowfield"]),
    ("FL", ["Gullport", "Palmetto Key", "Sawgrass"]),
    ("IL", ["Cornhaven", "Lakeshire"]),
    ("NY", ["Brindlewick", "Hollis Point", "Northgate"]),
    ("OR", ["Cedarmoss", "Fernvale"]),
    ("TX", ["Abilene Cross", "Dalmont", "Dalhaven", "Millbrook", "Pecan Hollow"]),
    ("WA", ["Emberlake", "Rainford", "Tidewater"]),
    ("NZ", ["Kowhai Bay", "Tussock Downs"]),
    ("DE", ["Brunnfeld", "Lindenau"]),
    ("JP", ["Hoshimura", "Kawabe"]),
]
FIRST = ["Ada", "Bram", "Cleo", "Dex", "Edda", "Finn", "Gus", "Hale", "Ione", "Jory", "Kit",
         "Lark", "Mabry", "Nell", "Orrin", "Pip", "Quinn", "Rosco", "Sable", "Tova", "Ulla",
         "Vance", "Wren", "Yves", "Zed"]
LAST = ["Ashgrove", "Brackwater", "Coldridge", "Dunmore", "Emberly", "Fallowmere", "Gorsewick",
        "Hartsell", "Ironwood", "Juniperly", "Kettleby", "Larkspur", "Mossgrave", "Nettlefold",
        "Oakenshaw", "Pemberwick", "Quarrington", "Rookwood", "Saltmarsh", "Thistlewood",
        "Underhill", "Vellacott", "Wrenfield", "Yarrowby", "Zellerbach-Thornquist"]
BOARD_A = ["Midnight", "Copper", "Silver", "Lost", "Iron", "Crystal", "Velvet", "Hidden",
           "Rusty", "Electric", "Quiet", "Wandering", "Neon", "Amber", "Static"]
BOARD_B = ["Modem", "Lantern", "Harbor", "Cellar", "Outpost", "Attic", "Junction", "Tower",
           "Garden", "Depot", "Archive", "Porch", "Signal", "Workshop", "Station"]

SITE_COLUMNS = [  # (first column, width) of each field, columns from 1
    (1, 5), (8, 15), (25, 8), (36, 12), (50, 5), (57, 30), (89, 14), (104, 28)]


def place(line, column, text):
    """Writes text into the line (a list of characters) from column (from 1)."""
    for i, ch in enumerate(text):
        line[column - 1 + i] = ch


def site_line(fields, sysop_right_aligned=True):
    line = [" "] * 131
    for (column, width), value in zip(SITE_COLUMNS, fields):
        value = value[:width]
        if column == 50 or (column == 104 and sysop_right_aligned):
            value = value.rjust(width)  # site numbers and sysop names stand to the right
        place(line, column, value)
    return "".join(line).rstrip(" ") if not sysop_right_aligned else "".join(line)


def main():
    # No options but --help: an argument it does not know is refused rather than ignored,
    # so "--help" or a mistyped option never rewrites the sample.
    argparse.ArgumentParser(
        description="Writes LOCATE.RPT beside this script: a fictional site report in the "
                    "report's column layout, the same bytes on every run.").parse_args()
    rng = random.Random(1994)
    lines = [
        "                     VESK NETWORK - SITE LOCATOR REPORT",
        "                     Compiled by the network coordinator's office",
        "                     Fictional sample data for testing VLCREATE",
        "",
        "State  City             Hub ID     Node ID        Site  BBS Name"
        "                        Phone Number   Sysop's Name",
        "-" * 131,
    ]
    site_number = 100
    sites = 0
    used_boards = []
    for region_index, (code, towns) in enumerate(REGIONS):
        if region_index in (3, 7, 10):
            lines.append("-" * 40)  # a separator between groups
        first_in_region = True
        for town_index, town in enumerate(towns):
            for k in range(rng.randint(3, 7)):
                sites += 1
                site_number += rng.randint(1, 60)
                state = code if first_in_region or rng.random() < 0.4 else ""
                first_in_region = False
                city = town if k == 0 or rng.random() < 0.3 else ""
                if city and rng.random() < 0.08:
                    city = city.lower()  # a city written in lower case
                hub = "%sH%02d" % (code, town_index + 1)
                node = "vn-%s-%04d" % (code.lower(), site_number) if rng.random() < 0.1 else \
                    "VN-%s-%04d" % (code, site_number)
                board = "%s %s BBS" % (rng.choice(BOARD_A), rng.choice(BOARD_B))
                if rng.random() < 0.07:
                    board = board.lower()
                if used_boards and rng.random() < 0.05:
                    board = used_boards[rng.randrange(len(used_boards))].upper()
                used_boards.append(board)
                phone = "(%03d) 555-01%02d" % (200 + region_index * 37 % 700, rng.randint(0, 99))
                sysop = "%s %s" % (rng.choice(FIRST), rng.choice(LAST))
                if rng.random() < 0.05:
                    sysop = sysop.lower()
                number = str(site_number)
                # Blank fields, now and then, that become placeholders.
                roll = rng.random()
                if roll < 0.03:
                    hub = ""
                elif roll < 0.06:
                    node = ""
                elif roll < 0.08:
                    number = ""
                elif roll < 0.10:
                    board = ""
                elif roll < 0.12:
                    phone = ""
                elif roll < 0.14:
                    sysop = ""
                right_aligned = rng.random() >= 0.05
                lines.append(site_line([state, city, hub, node, number, board, phone, sysop],
                                       right_aligned))
                if rng.random() < 0.06:
                    lines.append("")  # a single empty line between sites
    # A pair of sites whose City and BBS Name differ only in case.
    lines.append(site_line(["TX", "Millbrook", "TXH04", "VN-TX-9001", "9001", "Cellar Door BBS",
                            "(254) 555-0101", "Wren Kettleby"]))
    lines.append(site_line(["", "MILLBROOK", "TXH04", "VN-TX-9002", "9002", "CELLAR DOOR BBS",
                            "(254) 555-0102", "Finn Kettleby"]))
    sites += 2
    lines += ["", "", "End of report: %d sites" % sites]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "LOCATE.RPT")
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    print("wrote %s: %d sites" % (path, sites))


if __name__ == "__main__":
    main()
