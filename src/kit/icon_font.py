"""Cuts the icon font down to the given code points and names the result after the app.

The subset gets a family name of its own: where the full icon font is installed on the system
too, a shared family name would let the font database pick the system's copy (and load all of
its glyphs) instead of the bundled subset.

Usage: icon_font.py SOURCE OUTPUT FAMILY U+XXXX[,U+XXXX...]
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY_IDS = (1, 4, 16, 21)  # family, full name, typographic and WWS family
POSTSCRIPT_IDS = (6, 20)  # PostScript name, PostScript CID name
UNIQUE_ID = 3


def main(source, output, family, codepoints):
    font = TTFont(source)
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=subset.parse_unicodes(codepoints))
    subsetter.subset(font)

    postscript = family.replace(" ", "")
    for record in font["name"].names:
        if record.nameID in FAMILY_IDS:
            record.string = family
        elif record.nameID in POSTSCRIPT_IDS:
            record.string = postscript
        elif record.nameID == UNIQUE_ID:
            record.string = postscript + "-Regular"
    font.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
