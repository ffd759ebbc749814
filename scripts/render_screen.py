#!/usr/bin/python3
"""Draws a door screen, as a caller's terminal shows it, into a PNG picture; and reads one back.

  render_screen.py SCREEN PNG    draws the screen file SCREEN into PNG
  render_screen.py --read PNG    prints the screen file that PNG shows

A screen file is what e2e/door_pictures takes from the emulated terminal: its rows of text
(UTF-8, every row all its columns wide), then one row of attributes per row of text, two
characters a cell: the foreground's colour (a hex digit, 0 to f: the 16 colours of a PC
text screen, bright ones for bold) or "." for a cell that shows nothing, and the
background's colour. Each cell is an 8 x 16 glyph of GNU Unifont's console font (Debian's
psf-unifont), a plain bitmap, so the picture is the same pixels wherever it is drawn, and
the picture can be read back cell by cell: --read finds each cell's glyph and colours and
prints the screen file again, which is how the tests check that a picture shows what the
door sent.
"""

import argparse
import gzip
import struct
import sys

from PIL import Image

FONT = "/usr/share/consolefonts/Unifont-APL8x16.psf.gz"
CELL_WIDTH, CELL_HEIGHT = 8, 16

# The 16 colours of a PC text screen, in the ANSI order of their numbers (0 black, 1 red,
# 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, then the bright ones).
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def load_font(path=FONT):
    """The glyphs of a PSF1 console font with its Unicode table: {character: 16 row bytes}."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        sys.exit("%s: not a PSF1 font" % path)
    mode, height = data[2], data[3]
    if height != CELL_HEIGHT or not mode & 0x02:
        sys.exit("%s: not an 8 x 16 font with a Unicode table" % path)
    count = 512 if mode & 0x01 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    font = {}
    # The table: for each glyph its code points (16 bits each), ended by 0xFFFF; a
    # 0xFFFE starts sequences of combining characters, which no door screen holds.
    at = 4 + count * height
    for glyph in glyphs:
        in_sequence = False
        while True:
            (code,) = struct.unpack_from("<H", data, at)
            at += 2
            if code == 0xFFFF:
                break
            if code == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                font.setdefault(chr(code), glyph)
    return font


def read_screen(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) % 2:
        sys.exit("%s: not as many rows of attributes as of text" % path)
    rows = len(lines) // 2
    text, attributes = lines[:rows], lines[rows:]
    columns = len(text[0]) if text else 0
    for row in range(rows):
        if len(text[row]) != columns or len(attributes[row]) != 2 * columns:
            sys.exit("%s: row %d is not %d columns wide" % (path, row + 1, columns))
    return text, attributes


def draw(screen_path, png_path):
    font = load_font()
    text, attributes = read_screen(screen_path)
    rows, columns = len(text), len(text[0])
    pixels = bytearray(rows * CELL_HEIGHT * columns * CELL_WIDTH)
    stride = columns * CELL_WIDTH
    for row in range(rows):
        for column in range(columns):
            character = text[row][column]
            glyph = font.get(character)
            if glyph is None:
                sys.exit("%s: row %d column %d: the font has no %r (U+%04X)"
                         % (screen_path, row + 1, column + 1, character, ord(character)))
            foreground, background = attributes[row][2 * column:2 * column + 2]
            back = int(background, 16)
            fore = back if foreground == "." else int(foreground, 16)
            for y in range(CELL_HEIGHT):
                bits = glyph[y]
                at = (row * CELL_HEIGHT + y) * stride + column * CELL_WIDTH
                for x in range(CELL_WIDTH):
                    pixels[at + x] = fore if bits & (0x80 >> x) else back
    image = Image.frombytes("P", (stride, rows * CELL_HEIGHT), bytes(pixels))
    image.putpalette([level for colour in PALETTE for level in colour])
    image.save(png_path, format="PNG")


def read_back(png_path):
    font = load_font()
    # A bitmap may stand for several characters (a Latin and a Greek O): the first one
    # found reads it, ASCII before the rest.
    by_bitmap = {}
    for character in sorted(font, key=lambda c: (not " " <= c <= "~", ord(c))):
        by_bitmap.setdefault(font[character], character)
    image = Image.open(png_path).convert("RGB")
    width, height = image.size
    if width % CELL_WIDTH or height % CELL_HEIGHT:
        sys.exit("%s: %d x %d is no grid of %d x %d cells"
                 % (png_path, width, height, CELL_WIDTH, CELL_HEIGHT))
    colour_of = {colour: index for index, colour in enumerate(PALETTE)}
    pixels = image.load()
    text, attributes = [], []
    for row in range(height // CELL_HEIGHT):
        line, attribute_line = [], []
        for column in range(width // CELL_WIDTH):
            cell = [[pixels[column * CELL_WIDTH + x, row * CELL_HEIGHT + y]
                     for x in range(CELL_WIDTH)] for y in range(CELL_HEIGHT)]
            colours = {p for cells in cell for p in cells}
            if len(colours) > 2 or not colours <= colour_of.keys():
                sys.exit("%s: the cell at row %d column %d is not one glyph in two colours"
                         % (png_path, row + 1, column + 1))
            # Which colour is the background: black, the door's, where both readings are
            # glyphs (an upper half block on black, or a lower one in reverse), else the
            # one that reads as a glyph. A cell of one colour reads as a blank.
            character = None
            for back in sorted(colours, key=lambda colour: colour != PALETTE[0]):
                bitmap = bytes(sum(0x80 >> x for x in range(CELL_WIDTH) if cell[y][x] != back)
                               for y in range(CELL_HEIGHT))
                character = by_bitmap.get(bitmap)
                if character is not None:
                    break
            if character is None:
                sys.exit("%s: the cell at row %d column %d is no glyph of the font"
                         % (png_path, row + 1, column + 1))
            fores = colours - {back}
            line.append(character)
            fore = "%x" % colour_of[fores.pop()] if fores else "."
            attribute_line.append(fore + "%x" % colour_of[back])
        text.append("".join(line))
        attributes.append("".join(attribute_line))
    sys.stdout.write("".join(line + "\n" for line in text + attributes))


def main():
    parser = argparse.ArgumentParser(
        description="Draws a door screen file into a PNG picture, or reads a picture back.")
    parser.add_argument("--read", action="store_true",
                        help="print the screen file that PNG shows")
    parser.add_argument("files", nargs="+", metavar="FILE", help="SCREEN PNG, or PNG with --read")
    args = parser.parse_args()
    if args.read and len(args.files) == 1:
        read_back(args.files[0])
    elif not args.read and len(args.files) == 2:
        draw(*args.files)
    else:
        parser.error("give SCREEN PNG, or --read PNG")


if __name__ == "__main__":
    main()
