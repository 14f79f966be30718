#!/usr/bin/env python3
"""Builds the font-metric resources of the printer's 80 resident fonts.

Run by hand when the sources or the layout change; the output,
draw/resources/device_font_pfm.inc, is committed and compiled into the
graphics library.  Needs Debian's fonts-urw-base35 and fonts-liberation2:

    tools/fontmetrics/gen_device_fonts.py > draw/resources/device_font_pfm.inc

Each resource is a printer-font-metrics block (packed, little-endian):
header, 257 widths, extension, face name, device name, extended text
metrics, driver information and kerning pairs, all in units of 2048 per em.
Widths, kerning and vertical metrics come from open fonts that are metric-
compatible with the resident faces; faces without such a font take the
nearest open family (APPROXIMATE below; the README lists them).
"""
import os
import struct
import sys

URW = "/usr/share/fonts/type1/urw-base35"
LIB = "/usr/share/fonts/truetype/liberation2"
UNITS = 2048

# Windows-1252 glyph names of codes 32..255 (None: undefined position).
CP1252 = """space exclam quotedbl numbersign dollar percent ampersand quotesingle
parenleft parenright asterisk plus comma hyphen period slash zero one two three four five six
seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R
S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i j
k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde -
Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl circumflex perthousand Scaron
guilsinglleft OE - Zcaron - - quoteleft quoteright quotedblleft quotedblright bullet endash emdash
tilde trademark scaron guilsinglright oe - zcaron Ydieresis
space exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine
guillemotleft logicalnot hyphen registered macron degree plusminus twosuperior threesuperior acute
mu paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf
threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave
Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute
Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn
germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex
edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis
divide oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis""".split()
assert len(CP1252) == 224, len(CP1252)
NAME_OF = {32 + i: (None if n == "-" else n) for i, n in enumerate(CP1252)}
ALT = {"mu": ["uni00B5", "mu1"], "hyphen": ["minus"], "Euro": ["uni20AC"], "quotesingle": ["quoteright"]}

# n: PFM face, weight, italic, pitch and family, source, approximate.
# A source is ("afm", file), ("ttf", file) or ("fixed", width, afm for heights).
FONTS = {}
def row(ns, face, weights_italics, pitch, sources, approx):
    for n, (w, it), src in zip(ns, weights_italics, sources):
        FONTS[n] = (face, w, it, pitch, src, approx)

R, I, B, BI = (400, 0), (400, 1), (700, 0), (700, 1)
def afm(*names): return [("afm", x) for x in names]
def ttf(*names): return [("ttf", x) for x in names]
TIMES = afm("NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold", "NimbusRoman-BoldItalic")
SANS = afm("NimbusSans-Regular", "NimbusSans-Italic", "NimbusSans-Bold", "NimbusSans-BoldItalic")
NARROW = afm("NimbusSansNarrow-Regular", "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Bold",
             "NimbusSansNarrow-BoldOblique")
MONO = afm("NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic")
PALA = afm("P052-Roman", "P052-Italic", "P052-Bold", "P052-BoldItalic")

row([1, 2, 3, 4], "CG Times", [R, I, B, BI], 0x11, TIMES, True)
row([5, 6, 7, 8], "Univers", [R, I, B, BI], 0x21, SANS, True)
row([9, 10, 11, 12], "Courier", [R, I, B, BI], 0x30, MONO, False)
row([13, 14, 15, 16], "Univers Condensed", [R, I, B, BI], 0x21, NARROW, True)
row([17, 18, 19], "Antique Olive", [R, I, B], 0x21, SANS[:3], True)
row([20], "Albertus Medium", [R], 0x21, SANS[:1], True)
row([21], "Albertus Extra Bold", [B], 0x21, SANS[2:3], True)
row([22], "Clarendon Condensed", [B], 0x11, afm("C059-Bold"), True)
row([23], "Coronet", [I], 0x41, afm("Z003-MediumItalic"), True)
row([24, 25, 26, 27], "Garamond", [R, I, B, BI], 0x11, PALA, True)
# Letter Gothic is 12 pitch at 12 points: half an em.
row([28, 29, 30], "Letter Gothic", [R, I, B], 0x30,
    [("fixed", UNITS // 2, "NimbusMonoPS-Regular"), ("fixed", UNITS // 2, "NimbusMonoPS-Italic"),
     ("fixed", UNITS // 2, "NimbusMonoPS-Bold")], True)
row([31], "Marigold", [R], 0x41, afm("Z003-MediumItalic"), True)
row([32, 33, 34, 35], "CG Omega", [R, I, B, BI], 0x21, SANS, True)
row([36, 37, 38, 39], "Arial", [R, I, B, BI], 0x21,
    ttf("LiberationSans-Regular", "LiberationSans-Italic", "LiberationSans-Bold", "LiberationSans-BoldItalic"), False)
row([40], "Symbol", [R], 0x11, afm("StandardSymbolsPS"), True)
row([41, 42, 43, 44], "Times New Roman", [R, I, B, BI], 0x11,
    ttf("LiberationSerif-Regular", "LiberationSerif-Italic", "LiberationSerif-Bold", "LiberationSerif-BoldItalic"),
    False)
row([45], "Wingdings", [R], 0x21, afm("D050000L"), True)
row([46, 47, 48, 49], "Helvetica", [R, I, B, BI], 0x21, SANS, False)
row([50, 51, 52, 53], "Helvetica Narrow", [R, I, B, BI], 0x21, NARROW, False)
row([54, 55, 56, 57], "Palatino", [R, I, B, BI], 0x11, PALA, False)
row([58, 59], "ITC Avant Garde Gothic", [R, I], 0x21, afm("URWGothic-Book", "URWGothic-BookOblique"), False)
row([60, 61], "ITC Avant Garde Gothic Demi", [(600, 0), (600, 1)], 0x21,
    afm("URWGothic-Demi", "URWGothic-DemiOblique"), False)
row([62, 63], "ITC Bookman Light", [(300, 0), (300, 1)], 0x11, afm("URWBookman-Light", "URWBookman-LightItalic"), False)
row([64, 65], "ITC Bookman Demi", [(600, 0), (600, 1)], 0x11, afm("URWBookman-Demi", "URWBookman-DemiItalic"), False)
row([66, 67, 68, 69], "New Century Schoolbook", [R, I, B, BI], 0x11,
    afm("C059-Roman", "C059-Italic", "C059-Bold", "C059-BdIta"), False)
row([70, 71, 72, 73], "Times", [R, I, B, BI], 0x11, TIMES, False)
row([74], "ITC Zapf Chancery", [I], 0x41, afm("Z003-MediumItalic"), False)
row([75], "SymbolPS", [R], 0x11, afm("StandardSymbolsPS"), False)
row([76], "ITC Zapf Dingbats", [R], 0x11, afm("D050000L"), False)
row([77, 78, 79, 80], "CourierPS", [R, I, B, BI], 0x30, MONO, False)
assert sorted(FONTS) == list(range(1, 81))

KERNED = set(range(1, 9)) | set(range(13, 22)) | set(range(24, 28)) | set(range(32, 36))
SYMBOL_CHARSET = {40, 45, 75, 76}


class Metrics:
    """Widths of codes 0..255 and the font-wide values, in 2048 units."""

    def __init__(self):
        self.widths = [0] * 256
        self.kern = []  # (first, second, amount)
        self.cap = self.xh = self.asc = self.desc = 0
        self.lc_asc = self.lc_desc = 0
        self.italic = 0.0  # degrees, negative leaning right
        self.ul_thick = 0


def scale(v, upm):
    return int(round(v * UNITS / upm))


def read_afm(name, by_code):
    m = Metrics()
    chars, kpx, bbox = {}, [], {}
    codes = {}
    with open(os.path.join(URW, name + ".afm"), encoding="latin-1") as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "C":
                fields = dict(p.strip().split(None, 1) for p in line.split(";") if p.strip())
                n = fields["N"]
                chars[n] = float(fields["WX"])
                bbox[n] = [float(x) for x in fields["B"].split()]
                c = int(fields["C"])
                if c >= 0:
                    codes[c] = n
            elif w[0] == "KPX":
                kpx.append((w[1], w[2], float(w[3])))
            elif w[0] == "CapHeight":
                m.cap = scale(float(w[1]), 1000)
            elif w[0] == "XHeight":
                m.xh = scale(float(w[1]), 1000)
            elif w[0] == "ItalicAngle":
                m.italic = float(w[1])
            elif w[0] == "UnderlineThickness":
                m.ul_thick = scale(float(w[1]), 1000)
            elif w[0] == "FontBBox":
                m.desc = scale(-float(w[2]), 1000)
                m.asc = scale(float(w[4]), 1000)
    code_name = {}
    if by_code:
        code_name = {c: n for c, n in codes.items() if c < 256}
    else:
        for c, n in NAME_OF.items():
            if n is None:
                continue
            for cand in [n] + ALT.get(n, []):
                if cand in chars:
                    code_name[c] = cand
                    break
    for c, n in code_name.items():
        m.widths[c] = scale(chars[n], 1000)
    code_of = {}
    for c, n in sorted(code_name.items()):
        code_of.setdefault(n, c)
    for a, b, v in kpx:
        if a in code_of and b in code_of and scale(v, 1000):
            m.kern.append((code_of[a], code_of[b], scale(v, 1000)))
    if "d" in bbox:
        m.lc_asc = scale(bbox["d"][3], 1000)
    if "p" in bbox:
        m.lc_desc = scale(-bbox["p"][1], 1000)
    if not m.cap and "H" in bbox:
        m.cap = scale(bbox["H"][3], 1000)
    if not m.xh and "x" in bbox:
        m.xh = scale(bbox["x"][3], 1000)
    if not m.lc_asc:
        m.lc_asc = m.asc
    if not m.lc_desc:
        m.lc_desc = m.desc
    return m


def tables(data):
    num = struct.unpack(">H", data[4:6])[0]
    out = {}
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        out[tag.decode("latin-1")] = data[off:off + length]
    return out


def cmap_unicode(cmap):
    n = struct.unpack(">H", cmap[2:4])[0]
    for i in range(n):
        pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if pid == 3 and eid == 1 and struct.unpack(">H", cmap[off:off + 2])[0] == 4:
            t = cmap[off:]
            segx2 = struct.unpack(">H", t[6:8])[0]
            segs = segx2 // 2
            ends = struct.unpack(">%dH" % segs, t[14:14 + segx2])
            starts = struct.unpack(">%dH" % segs, t[16 + segx2:16 + 2 * segx2])
            deltas = struct.unpack(">%dh" % segs, t[16 + 2 * segx2:16 + 3 * segx2])
            roff_at = 16 + 3 * segx2
            roffs = struct.unpack(">%dH" % segs, t[roff_at:roff_at + segx2])

            def lookup(u):
                for k in range(segs):
                    if starts[k] <= u <= ends[k]:
                        if roffs[k] == 0:
                            return (u + deltas[k]) & 0xFFFF
                        at = roff_at + 2 * k + roffs[k] + 2 * (u - starts[k])
                        g = struct.unpack(">H", t[at:at + 2])[0]
                        return (g + deltas[k]) & 0xFFFF if g else 0
                return 0
            return lookup
    raise SystemExit("no (3,1) cmap")


def read_ttf(name):
    data = open(os.path.join(LIB, name + ".ttf"), "rb").read()
    t = tables(data)
    upm = struct.unpack(">H", t["head"][18:20])[0]
    nhm = struct.unpack(">H", t["hhea"][34:36])[0]
    hmtx = t["hmtx"]
    adv = [struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0] for i in range(nhm)]
    glyph = cmap_unicode(t["cmap"])
    m = Metrics()
    for c in range(32, 256):
        if NAME_OF.get(c) is None:
            continue
        u = ord(bytes([c]).decode("cp1252"))
        g = glyph(u)
        if g:
            m.widths[c] = scale(adv[min(g, nhm - 1)], upm)
    os2 = t["OS/2"]
    asc, desc = struct.unpack(">hh", os2[68:72])  # sTypoAscender, sTypoDescender
    win_asc, win_desc = struct.unpack(">HH", os2[74:78])
    m.asc, m.desc = scale(win_asc, upm), scale(win_desc, upm)
    m.lc_asc, m.lc_desc = scale(asc, upm), scale(-desc, upm)
    m.xh, m.cap = [scale(v, upm) for v in struct.unpack(">hh", os2[86:90])]
    post = t["post"]
    m.italic = struct.unpack(">i", post[4:8])[0] / 65536.0
    m.ul_thick = scale(struct.unpack(">h", post[10:12])[0], upm)
    return m


def metrics_of(n):
    src = FONTS[n][4]
    if src[0] == "ttf":
        return read_ttf(src[1])
    if src[0] == "fixed":
        m = read_afm(src[2], False)
        m.widths = [src[1] if w else 0 for w in m.widths]
        m.kern = []
        return m
    return read_afm(src[1], n in SYMBOL_CHARSET)


def pfm(n):
    face, weight, italic, pitch, _, _ = FONTS[n]
    m = metrics_of(n)
    type128 = n <= 45 or n >= 77
    fixed = (pitch & 0x0F) == 0
    widths = list(m.widths)
    if fixed:
        cell = max(widths)
        widths = [cell] * 256
    space = widths[32] or UNITS // 4
    # Codes the source does not have print as the printer's default
    # character; give them the space's width so a run stays in step.
    widths = [w if w else space for w in widths]
    widths[0:32] = [0] * 32 if not fixed else widths[0:32]
    kern = m.kern if n in KERNED else []
    printable = [w for w in widths[32:127] if w]
    avg = (sum(printable) + len(printable) // 2) // len(printable)
    if fixed:
        avg = widths[32]
    maxw = max(widths)
    asc, desc = m.asc, m.desc
    internal = max(0, asc + desc - UNITS)
    size = 817 + 4 * len(kern)

    copyright = ("Metrics of the resident font %d, from open metric-compatible fonts" % n).encode()
    head = struct.pack(
        "<HI60sHHHHHHHBBBHBHHBHHBBBBHIIII",
        0x0100, size, copyright[:60].ljust(60, b"\0"),
        128 if type128 else 1,          # dfType
        250 if type128 else 72,         # dfPoints
        300, 300,                       # dfVertRes, dfHorizRes
        asc, internal, 0,               # dfAscent, dfInternalLeading, dfExternalLeading
        italic, 0, 0,                   # dfItalic, dfUnderline, dfStrikeOut
        weight,
        2 if n in SYMBOL_CHARSET else 0,  # dfCharSet
        avg if fixed else 0,            # dfPixWidth
        asc + desc,                     # dfPixHeight
        pitch, avg, maxw,
        0, 255, 127, 32,                # first, last, default, break
        0,                              # dfWidthBytes
        711, 661, 0, 0)                 # dfDevice, dfFace, dfBitsPointer, dfBitsOffset
    assert len(head) == 117, len(head)
    table = struct.pack("<257H", *(widths + [space]))
    ext = struct.pack("<HIIIIIII", 30, 743, 117, 0, 817 if kern else 0, 0, 795, 0)
    names = face.encode("latin-1").ljust(50, b"\0")
    device = (b"PCL / HP LaserJet" if type128 else b"PCL / HP Laserjet").ljust(32, b"\0")
    ul_width = m.ul_thick or 100
    if type128:
        ul_offset, dl_offset, du_offset = -460, -120 - ul_width, -300
        max_scale = 4162 if n % 2 else 4144
    else:
        ul_offset, dl_offset, du_offset, ul_width = -204, 0, 0, 102
        max_scale = 999
    etm = struct.pack(
        "<26h", 52, 5000 if type128 else 1440, 0, UNITS,
        16 if type128 else 4, max_scale, UNITS,
        m.cap, m.xh, m.lc_asc, m.lc_desc,
        int(round(m.italic * 10)),      # etmSlant, tenths of a degree
        -717, 287, 2048, 2048,          # super/subscript offsets and sizes
        ul_offset, ul_width, du_offset, dl_offset, ul_width // 2, ul_width // 2,
        (m.xh // 2) or 512, ul_width,   # strike-out offset and width
        len(kern), 0)
    klass = 0x0011 if type128 else (0x0010 if n <= 74 else 0)
    driver = struct.pack("<11H", 22, 1, 0, 0, n, 0, klass, 0, 0, 0, 0)
    pairs = b"".join(struct.pack("<BBh", a, b, v) for a, b, v in kern)
    blob = head + table + ext + names + device + etm + driver + pairs
    assert len(blob) == size, (n, len(blob), size)
    return blob


def main():
    out = sys.stdout
    out.write("// Generated by tools/fontmetrics/gen_device_fonts.py; do not edit.\n")
    out.write("// The font-metric resources of the 80 resident fonts (type 258, ids 1..80).\n")
    approx = []
    for n in range(1, 81):
        blob = pfm(n)
        if FONTS[n][5]:
            approx.append(n)
        out.write("alignas(4) const BYTE kPfm%d[%d] = {\n" % (n, len(blob)))
        for i in range(0, len(blob), 20):
            out.write("  " + ", ".join("0x%02x" % b for b in blob[i:i + 20]) + ",\n")
        out.write("};\n")
    out.write("const OrqResource kDeviceFontResources[80] = {\n")
    for n in range(1, 81):
        out.write("  {258, %d, 1033, kPfm%d, sizeof kPfm%d},\n" % (n, n, n))
    out.write("};\n")
    out.write("// Approximate metrics (nearest open family): fonts %s.\n" % ", ".join(map(str, approx)))


if __name__ == "__main__":
    main()
