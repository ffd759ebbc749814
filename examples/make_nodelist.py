#!/usr/bin/env python3
"""Writes examples/NODELIST.198 and examples/NODEDIFF.205: a fictional network's weekly list
and the diff that turns it into next week's, in the St. Louis format networks publish; and
each zipped as a network hatches it, NODELIST.Z98 and NODEDIFF.Z05.

Deterministic, standard library only; run it from anywhere to regenerate the four files
beside this script:  python3 examples/make_nodelist.py
The network (zone 1337, "Othernet"), its boards, people and hosts are invented; hosts are
under .example, phones in the 555-01xx range. Lines end in CR LF, as the lists travel, and
the list ends in the end-of-file byte 0x1A; its first line carries the CRC-16 of the rest.
"""

import os
import zipfile

HEADER = ";A Othernet Nodelist for {weekday}, {date} -- Day number {day} : {crc:05d}"
PREAMBLE = [
    ";S",
    ";S Othernet: a made-up network for The Vesk List's examples.",
    ";S Every board, sysop and host below is invented.",
    ";S",
]

# One week's entries: (keyword, number, name, location, sysop, phone, speed, flags)
WEEK_198 = [
    ("Zone", 1337, "Othernet_Zone_1337", "Springfield_IL", "Ada_Keller", "-Unpublished-", 300,
     "CM,INA:zc.othernet.example,IBN,ITN"),
    ("", 1, "Keller's_Lounge", "Springfield_IL", "Ada_Keller", "-Unpublished-", 300, "CM,INA:lounge.othernet.example,ITN"),
    ("", 2, "Othernet_Help_Desk", "Springfield_IL", "Bram_Ostrow", "1-555-0101", 33600, "CM,XA,V34"),
    ("Region", 10, "Othernet_North", "Ottawa_Canada", "Cleo_Marchand", "-Unpublished-", 300,
     "CM,INA:r10.othernet.example,ITN"),
    ("", 1, "Maple_Byte", "Kingston_ON", "Dex_Arbour", "-Unpublished-", 300, "CM,INA:maplebyte.example,ITN:2323"),
    ("Host", 100, "Ottawa_Net", "Ottawa_ON", "Edda_Lindqvist", "-Unpublished-", 300, "CM,INA:net100.othernet.example,IBN"),
    ("", 1, "Rideau_Canal_BBS", "Ottawa_ON", "Finn_Oduya", "1-555-0102", 9600, "XA,V32B"),
    ("Hub", 10, "Ottawa_East_Hub", "Orleans_ON", "Gus_Bergeron", "-Unpublished-", 300, "CM,INA:hub10.example,ITN"),
    ("", 11, "The_Byward_Market", "Ottawa_ON", "Hale_Nakamura", "-Unpublished-", 300, "CM,ITN:byward.example:2300"),
    ("", 12, "Cold_Start", "Gatineau_QC", "Ione_Tremblay", "-Unpublished-", 300, "CM,INA:coldstart.example,IBN"),
    ("Pvt", 13, "Quiet_Corner", "Ottawa_ON", "Jory_Pelletier", "-Unpublished-", 300, "INA,IBN"),
    ("Hub", 20, "Ottawa_West_Hub", "Kanata_ON", "Kit_Sorensen", "-Unpublished-", 300, "CM,INA:hub20.example,ITN"),
    ("", 21, "Silicon_Valley_North", "Kanata_ON", "Lark_Whitfield", "-Unpublished-", 300, "CM,INA:svn.example,ITN"),
    ("Down", 22, "Gone_Fishing", "Stittsville_ON", "Mabry_Coles", "-Unpublished-", 300, "INA:fishing.example,ITN"),
    ("", 23, "Arnprior_Exchange", "Arnprior_ON", "Nell_Okafor", "1-555-0103", 14400, "XA,V32B,ITN"),
    ("Host", 110, "Montreal_Net", "Montreal_QC", "Orrin_Dubois", "-Unpublished-", 300, "CM,INA:net110.othernet.example,IBN"),
    ("", 1, "Le_Caf\x82_Binaire", "Montreal_QC", "Pip_Gagnon", "-Unpublished-", 300, "CM,INA:cafe.example,ITN"),
    ("", 2, "Mont_Royal_Data", "Montreal_QC", "Quinn_Leblanc", "-Unpublished-", 300, "CM,INA:192.0.2.17,ITN"),
    ("Hold", 3, "Under_Repair", "Laval_QC", "Rosco_Fortin", "-Unpublished-", 300, "INA:repair.example,ITN"),
    ("", 4, "Plateau_Point", "Montreal_QC", "Sable_Roy", "1-555-0104", 33600, "CM,XA,V34,INA:plateau.example,ITN:23"),
    ("Region", 20, "Othernet_Europe", "Zoetermeer_Netherlands", "Tova_de_Vries", "-Unpublished-", 300,
     "CM,INA:r20.othernet.example,ITN"),
    ("", 1, "Dutch_Courage", "Zoetermeer_Netherlands", "Anne_van_der_Berg_(Nick)", "-Unpublished-", 300,
     "CM,INA:courage.example,ITN"),
    ("Host", 200, "Thames_Net", "London_UK", "Ulla_Hargreaves", "-Unpublished-", 300, "CM,INA:net200.othernet.example,IBN"),
    ("", 1, "The_Ramsgate_Lighthouse", "Ramsgate_UK", "Vance_Pemberton", "-Unpublished-", 300, "CM,INA:lighthouse.example,ITN"),
    ("", 2, "Peak_District_Online", "Creswell_Derbyshire_UK", "Wren_Ashdown", "44-555-0105", 33600, "CM,XA,V34,ITN:peak.example"),
    ("", 3, "Pewter_Mug", "Bath_UK", "Yves_Carrow", "-Unpublished-", 300, "CM,INA:pewter.example,ITN:2424"),
    ("Host", 210, "Nordic_Net", "Sweden", "Zed_Lundgren", "-Unpublished-", 300, "CM,INA:net210.othernet.example,IBN"),
    ("", 1, "Midnight_Sun", "Kiruna", "Ada_Sundberg", "-Unpublished-", 300, "CM,INA:midnightsun.example,ITN"),
    ("", 2, "Fjord_Link", "Bergen_Norway", "Bram_Haugen", "-Unpublished-", 300, "CM,INA:fjordlink.example,ITN"),
    ("", 3, "Tenerife_Terminal", "S/C_Tenerife_Spain", "Cleo_Herrera", "-Unpublished-", 300, "CM,INA:tenerife.example,ITN"),
    ("Region", 30, "Othernet_Asia_Pacific", "Beijing_China", "Dex_Wu", "-Unpublished-", 300, "CM,INA:r30.othernet.example,ITN"),
    ("", 1, "Great_Wall_BBS", "Beijing", "Edda_Wu_H.y", "86-10-6838-2962", 300, "CM,INA:greatwall.example,ITN"),
    ("", 2, "Yellow_River", "Zheng_Zhou", "Finn_Li", "86-371-5550-1060-77", 300, "CM,INA:yellowriver.example,ITN"),
    ("Host", 300, "Kiwi_Net", "Auckland_NZ", "Gus_Tane", "-Unpublished-", 300, "CM,INA:net300.othernet.example,IBN"),
    ("", 1, "Kowhai_Bay_Board", "Auckland_NZ", "Hale_Ngata", "-Unpublished-", 300, "CM,INA:kowhai.example,ITN"),
    ("Hub", 5, "Southern_Hub", "Dunedin_NZ", "Ione_Parata", "-Unpublished-", 300, "CM,INA:southhub.example,ITN"),
    ("", 6, "Otago_Outpost", "Dunedin_NZ", "Jory_Mackie", "-Unpublished-", 300, "CM,INA:otago.example,ITN"),
    ("", 7, "Far_South", "Invercargill_NZ", "Kit_Rangi", "Unpublished", 300, "CM,INA:bad_host!,ITN"),
    ("Host", 310, "Sunburnt_Net", "Perth_Australia", "Lark_Dunn", "-Unpublished-", 300, "CM,INA:net310.othernet.example,IBN"),
    ("", 1, "Swan_River_Systems", "Perth_Australia", "Mabry_Fenwick", "-Unpublished-", 300, "CM,INA:swanriver.example,ITN"),
    ("", 2, "Outback_Relay", "Alice_Springs_NT", "Nell_Harding", "61-8-555-0106", 9600, "XA,V32B"),
    ("Pvt", 3, "Private_Reef", "Cairns_QLD", "Orrin_Blake", "-Unpublished-", 300, ""),
]


def week_205(entries):
    """Next week: one board goes, one moves host, two are new, the Down board is back."""
    out = []
    for e in entries:
        if e[2] == "Arnprior_Exchange":
            continue
        if e[2] == "Gone_Fishing":
            e = ("", 22, "Back_From_Fishing", "Stittsville_ON", "Mabry_Coles", "-Unpublished-", 300, "CM,INA:fishing.example,ITN")
        if e[2] == "Mont_Royal_Data":
            e = e[:7] + ("CM,INA:mrdata.example,ITN:2323",)
        out.append(e)
        if e[2] == "Plateau_Point":
            out.append(("", 5, "Old_Port_Online", "Montreal_QC", "Pip_Gagnon", "-Unpublished-", 300, "CM,INA:oldport.example,ITN"))
        if e[2] == "Outback_Relay":
            out.append(("", 4, "Coral_Coast", "Townsville_QLD", "Quinn_Marsh", "-Unpublished-", 300, "CM,INA:coral.example,ITN"))
    return out


def entry_line(e):
    keyword, number, name, location, sysop, phone, speed, flags = e
    line = ",".join([keyword, str(number), name, location, sysop, phone, str(speed)])
    return line + ("," + flags if flags else "")


def crc16(data):
    """CRC-16, polynomial 0x1021, initial 0, no reflection, no final XOR."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def body_lines(entries, day):
    return PREAMBLE + [";S Published on day %d." % day] + [entry_line(e) for e in entries] + [";S End of list."]


def nodelist(entries, weekday, date, day):
    """The list's lines (first line with its CRC) and its bytes."""
    body = "".join(line + "\r\n" for line in body_lines(entries, day)).encode("latin-1")
    first = HEADER.format(weekday=weekday, date=date, day=day, crc=crc16(body))
    return [first] + body_lines(entries, day), first.encode("latin-1") + b"\r\n" + body + b"\x1a"


def nodediff(old, new):
    """The commands that turn the lines `old` into `new`, from a longest common subsequence."""
    n, m = len(old), len(new)
    lcs = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            lcs[i][j] = lcs[i + 1][j + 1] + 1 if old[i] == new[j] else max(lcs[i + 1][j], lcs[i][j + 1])
    ops = []  # ('C'|'D'|'A', line)
    i = j = 0
    while i < n or j < m:
        if i < n and j < m and old[i] == new[j]:
            ops.append(("C", None)); i += 1; j += 1
        elif i < n and (j == m or lcs[i + 1][j] >= lcs[i][j + 1]):
            ops.append(("D", None)); i += 1
        else:
            ops.append(("A", new[j])); j += 1
    out = []
    k = 0
    while k < len(ops):
        kind = ops[k][0]
        count = 0
        while k + count < len(ops) and ops[k + count][0] == kind:
            count += 1
        out.append("%s%d" % (kind, count))
        if kind == "A":
            out.extend(op[1] for op in ops[k:k + count])
        k += count
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    old_lines, old_bytes = nodelist(WEEK_198, "Friday", "July 17, 2026", 198)
    new_lines, _ = nodelist(week_205(WEEK_198), "Friday", "July 24, 2026", 205)
    diff = [old_lines[0]] + nodediff(old_lines, new_lines)
    # No end-of-file byte after the commands: a diff is read to its end, and the
    # mailers that apply diffs take one without it.
    diff_bytes = "".join(line + "\r\n" for line in diff).encode("latin-1")
    with open(os.path.join(here, "NODELIST.198"), "wb") as f:
        f.write(old_bytes)
    with open(os.path.join(here, "NODEDIFF.205"), "wb") as f:
        f.write(diff_bytes)
    hatch(os.path.join(here, "NODELIST.Z98"), "NODELIST.198", old_bytes, (2026, 7, 17))
    hatch(os.path.join(here, "NODEDIFF.Z05"), "NODEDIFF.205", diff_bytes, (2026, 7, 24))


def hatch(path, name, data, day):
    """`data` zipped under `name`, as a network's file echo carries it. The member's date
    and mode are fixed, so that a rerun writes the same bytes."""
    member = zipfile.ZipInfo(name, date_time=day + (0, 0, 0))
    member.compress_type = zipfile.ZIP_DEFLATED
    member.create_system = 0
    member.external_attr = 0
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(member, data, compresslevel=9)


if __name__ == "__main__":
    main()
