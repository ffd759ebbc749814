"""The door's database for the export tests, read and written here on its own terms (the
record layout, the index files), apart from the programs' code, so that a slip in theirs is
caught rather than copied; and the real vlcreate and vlexport run on it.

Standard library only: the tests run with Debian's python3 and nothing installed by pip.
"""

import os
import subprocess

RECORD_SIZE = 132

# (JSON member, offset, width) of the nine fields of a 132-byte record.
FIELDS = [
    ("state_country", 0, 5),
    ("city", 5, 15),
    ("hub_id", 20, 8),
    ("node_id", 28, 12),
    ("site_number", 40, 5),
    ("bbs_name", 45, 30),
    ("phone_number", 75, 14),
    ("sysop_name", 89, 28),
    ("sysop_last_name", 117, 15),
]
CSV_HEADER = ["State/Country", "City", "Hub ID", "Node ID", "Site Number", "BBS Name", "Phone Number",
              "Sysop's Name", "SysOp Last Name"]
# The probe's columns, after the Telnet column of a database with addresses.
CSV_PROBE_HEADER = ["Probe", "Probe Tried", "Last Answered", "Probe Misses", "Banner"]

# (index name, key field, keys folded a to z) of the eight indexes.
INDEXES = [
    ("LOCATE", "state_country", False),
    ("CITY", "city", True),
    ("HUB", "hub_id", False),
    ("NODE", "node_id", False),
    ("SITE", "site_number", False),
    ("BBSNAME", "bbs_name", True),
    ("PHONE", "phone_number", False),
    ("SYSNAME", "sysop_last_name", True),
]

# What CP437 shows for the bytes 0x00 (a blank, as the door shows it) to 0x1F; 0x7F is a
# house. Python's own cp437 codec keeps them as control characters.
PICTURES = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def text_of(raw):
    """A field's stored bytes as the exports give them."""
    chars = []
    for byte in raw:
        if byte < 0x20:
            chars.append(PICTURES[byte])
        elif byte == 0x7F:
            chars.append("⌂")
        else:
            chars.append(bytes([byte]).decode("cp437"))
    return "".join(chars).rstrip(" ")


def site_number_value(raw):
    digits = raw.strip(b" ")
    return int(digits) if digits and digits.isdigit() else None


def read_records(directory):
    """Every record of VESKLIST.DAT as {member: raw bytes}, in record order."""
    with open(os.path.join(directory, "VESKLIST.DAT"), "rb") as f:
        data = f.read()
    records = []
    for at in range(0, len(data) - len(data) % RECORD_SIZE, RECORD_SIZE):
        record = data[at:at + RECORD_SIZE]
        records.append({name: record[offset:offset + width] for name, offset, width in FIELDS})
    return records


def read_index(directory, name):
    """The record numbers of NAME.RDX, in its order."""
    size = 10 if name == "SITE" else 4
    with open(os.path.join(directory, name + ".RDX"), "rb") as f:
        data = f.read()
    skip = 5 if name == "SITE" else 0
    return [int(data[at + skip:at + size].strip(b" ")) for at in range(0, len(data), size)]


def _key(record, field, folded):
    key = record[field]
    if field == "sysop_last_name":
        key = key.rstrip(b" ")
    if folded:
        key = bytes(b - 32 if 0x61 <= b <= 0x7A else b for b in key)
    return key


def write_database(directory, records):
    """Writes VESKLIST.DAT and the eight .RDX files for `records` ({member: bytes}, each
    padded or cut to its width), keys in byte order. vlexport reads no letter table, so
    none is written."""
    padded = []
    for record in records:
        padded.append({name: record.get(name, b"")[:width].ljust(width, b" ") for name, _, width in FIELDS})
    with open(os.path.join(directory, "VESKLIST.DAT"), "wb") as f:
        for record in padded:
            f.write(b"".join(record[name] for name, _, _ in FIELDS))
    for name, field, folded in INDEXES:
        order = sorted(range(1, len(padded) + 1), key=lambda n: _key(padded[n - 1], field, folded))
        with open(os.path.join(directory, name + ".RDX"), "wb") as f:
            for number in order:
                if name == "SITE":
                    f.write(padded[number - 1][field] + str(number).ljust(5).encode())
                else:
                    f.write(str(number).ljust(4).encode())


def site_digest(directory):
    """VESKLIST.DAT's whole records' 32-bit FNV-1a, as the address file's header holds it."""
    with open(os.path.join(directory, "VESKLIST.DAT"), "rb") as f:
        data = f.read()
    value = 2166136261
    for byte in data[:len(data) - len(data) % RECORD_SIZE]:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def write_addresses(directory, addresses):
    """Writes VESKLIST.TEL beside the database: `addresses[k]` is record k + 1's (host,
    port), or None."""
    count = len(read_records(directory))
    lines = [b"VESKLIST.TEL 1", b"%d %08X" % (count, site_digest(directory))]
    for address in addresses:
        lines.append(b"" if address is None else b"%d %s" % (address[1], address[0].encode()))
    with open(os.path.join(directory, "VESKLIST.TEL"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


def write_probes(directory, results):
    """Writes VESKLIST.PRB beside the database: `results` a list of (node ID, host, port,
    outcome word, tried, answered or None, misses, banner), put in the file's order."""
    lines = [b"VESKLIST.PRB 1", b"%d" % len(results)]
    for node, host, port, word, tried, answered, misses, banner in sorted(
            results, key=lambda r: (r[0].encode(), r[1].encode(), r[2])):
        line = b"%s %d %s %s %d %s %d %s" % (node.encode(), port, host.encode(), word.encode(), tried,
                                            b"-" if answered is None else b"%d" % answered, misses,
                                            b"%d" % tried if misses >= 3 else b"-")
        lines.append(line + (b" " + banner.encode() if banner else b""))
    with open(os.path.join(directory, "VESKLIST.PRB"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


def build_sample(directory, vlcreate, report):
    """The sample database, built by the real vlcreate from the bundled report."""
    with open(report, "rb") as src, open(os.path.join(directory, "LOCATE.RPT"), "wb") as dst:
        dst.write(src.read())
    subprocess.run([vlcreate, "-C", directory], check=True, stdout=subprocess.DEVNULL)


def next_report(report):
    """The bundled report as the network's next one might be: Crystal Depot BBS (site
    129, the first site) renamed Crystal Depot II, site 9002 (the last) gone, a site
    9003, New Cellar BBS, after it."""
    with open(report, "rb") as f:
        lines = f.read().split(b"\r\n")
    def at(site):
        return next(i for i, line in enumerate(lines) if line[49:54] == site)
    first, gone, kept = at(b"  129"), at(b" 9002"), at(b" 9001")
    lines[first] = lines[first][:56] + b"Crystal Depot II".ljust(30) + lines[first][86:]
    added = lines[kept].replace(b"VN-TX-9001", b"VN-TX-9003")
    added = added[:49] + b" 9003" + added[54:56] + b"New Cellar BBS".ljust(30) + added[86:]
    lines[gone] = added
    return b"\r\n".join(lines)


def build_next(directory, vlcreate, report):
    """The next build over the sample database, from next_report."""
    with open(os.path.join(directory, "LOCATE.RPT"), "wb") as f:
        f.write(next_report(report))
    subprocess.run([vlcreate, "-C", directory], check=True, stdout=subprocess.DEVNULL)


def run_vlexport(vlexport, *args):
    """Runs vlexport in UTC (the page's date then reads the same everywhere); its
    completed process, output as bytes."""
    env = dict(os.environ, TZ="UTC")
    return subprocess.run([vlexport, *args], capture_output=True, env=env)


def odd_records():
    """Sites whose fields try the exports: markup, quotes, commas, CR and LF bytes, NUL,
    ESC and DEL, every high CP437 byte, leading blanks and a placeholder site number."""
    high = bytes(range(0x80, 0x100))
    return [
        {"state_country": b"TX", "city": b"<script>", "hub_id": b"H&1", "node_id": b"N-1", "site_number": b"    1",
         "bbs_name": b"<script>window.x=1</script>", "phone_number": b"& 555 &amp;",
         "sysop_name": b'"onmouseover=window.y=1', "sysop_last_name": b"y=1"},
        {"state_country": b"WA", "city": b"Dal, las", "hub_id": b'H"2', "node_id": b"a,b\"c", "site_number": b"  500",
         "bbs_name": b'"Quoted" Board, Inc.', "phone_number": b"'single'",
         "sysop_name": b"Line\rEnd\nHere\r\n", "sysop_last_name": b"\r\n"},
        {"state_country": high[:5], "city": high[5:20], "hub_id": high[20:28], "node_id": high[28:40],
         "site_number": b"    ?", "bbs_name": high[40:70], "phone_number": high[70:84], "sysop_name": high[84:112],
         "sysop_last_name": high[112:128]},
        {"state_country": b"\x00\x01", "city": b"Nul\x00in\x00it", "hub_id": b"\x1b[2J", "node_id": b"\x7f\x07",
         "site_number": b" 12a ", "bbs_name": b"<img src=x onerror=window.z=1>", "phone_number": b"  lead blanks",
         "sysop_name": b"Ann Dalton", "sysop_last_name": b"Dalton"},
        {"state_country": b"OR", "city": b"salem", "hub_id": b"HUB4", "node_id": b"N-4", "site_number": b"   77",
         "bbs_name": b"plain board", "phone_number": b"555-0104", "sysop_name": b"Di Moss",
         "sysop_last_name": b"Moss"},
    ]
