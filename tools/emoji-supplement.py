#!/usr/bin/python3
"""Builds shell/fonts/emoji-supplement.ttf: the catalogue emoji the system's colour emoji font lacks.

Debian 12's Noto Color Emoji (2.042) predates Emoji 16.0 and 17.0: their code points have no glyph,
its placeholder flag stands in for the Sark flag, and their ZWJ and skin-tone sequences split into
pieces. WebKitGTK draws the bitmap colour format (CBDT) that font uses, but not COLRv1 and not
usably OpenType-SVG, the formats newer Noto builds ship on npm. So this tool:

1. lists every record's emoji and every skin-tone variant of the catalogue (tools/catalogue-emoji.mjs);
2. shapes each with HarfBuzz (hb-shape) over the font fontconfig gives for "Noto Color Emoji";
   whatever is not one glyph, is .notdef or is the placeholder flag is missing;
3. takes each missing emoji's artwork from the OpenType-SVG table of a newer Noto Color Emoji build
   (npm @fontsource/noto-color-emoji, OFL-1.1), found by shaping it there, and rasterises it with
   rsvg-convert into the system font's strike (136 x 128 px at 109 ppem, same baseline), then
   quantises and recompresses the PNG (pngquant, zopflipng) as Noto's own build does;
4. assembles a CBDT/CBLC font with Debian's fontTools: those glyphs, a ccmp ligature for each
   sequence, and copies of the system font's own bitmaps for what the supplement must also answer.

Why copies: WebKit picks one font for a whole sequence from its first code point, and takes the
first face of the family whose unicode-range holds that code point and whose font has a glyph for
every code point of the sequence. Putting the supplement first for U+1F9D1 (for the ballet dancer)
also hands it the person alone and the person with each skin tone; it must draw those the way the
system font does. Sequences with a code point the supplement lacks (the person technologist) fall
through to the system font. So the supplement also holds, as copies, each catalogue emoji that
starts with one of its first code points and uses only its code points.

Also writes shell/fonts/emoji_supplement.h: the face's unicode-range, the first code points.
Usage: make emoji-supplement   (or tools/emoji-supplement.py [OUT_DIR]); the output is checked in.
The same inputs give the same bytes.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from fontTools import subset
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.BitmapGlyphMetrics import SmallGlyphMetrics
from fontTools.ttLib.tables.C_B_D_T_ import cbdt_bitmap_format_17
from fontTools.ttLib.tables.E_B_L_C_ import eblc_index_sub_table_1

ROOT = Path(__file__).resolve().parent.parent
SOURCE_PACKAGE = ROOT / "node_modules/@fontsource/noto-color-emoji"
SYSTEM_FAMILY = "Noto Color Emoji"
FAMILY = "Pictorium Emoji Supplement"
VS16 = 0xFE0F
# Two regional indicators that name no region (XX): the system font draws its placeholder flag.
UNKNOWN_FLAG = "\U0001F1FD\U0001F1FD"
# A flag both fonts draw, whose frame new flags take.
FLAG_FRAME = "\U0001F1EB\U0001F1F7"
SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"


def fail(text):
    sys.exit(f"emoji-supplement: {text}")


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def catalogue():
    """[(hexcode, text, kind)] in catalogue order."""
    out = run(["node", str(ROOT / "tools/catalogue-emoji.mjs")], text=True).stdout
    return [tuple(line.split("\t")) for line in out.splitlines() if line]


def code_points(text):
    return [ord(c) for c in text]


def shape(font_path, texts):
    """HarfBuzz's glyph ids for each text, default ignorables (U+FE0F) removed as the page's do."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", encoding="utf-8") as lines:
        lines.write("\n".join(texts) + "\n")
        lines.flush()
        out = run(["hb-shape", "--remove-default-ignorables", "--no-glyph-names", "--no-positions",
                   "--no-clusters", f"--text-file={lines.name}", str(font_path)], text=True).stdout
    result = [[int(g) for g in line.strip("[]").split("|") if g] for line in out.splitlines()]
    if len(result) != len(texts):
        fail(f"hb-shape gave {len(result)} lines for {len(texts)} texts")
    return result


def drawn_whole(glyphs, placeholder):
    return len(glyphs) == 1 and glyphs[0] != 0 and glyphs[0] != placeholder


def system_font_path():
    path = run(["fc-match", "-f", "%{file}", SYSTEM_FAMILY], text=True).stdout
    if SYSTEM_FAMILY.replace(" ", "") not in Path(path).name:
        fail(f'fontconfig has no "{SYSTEM_FAMILY}" (got {path!r}); install fonts-noto-color-emoji')
    return Path(path)


class ArtSource:
    """The OpenType-SVG glyphs of the packaged Noto Color Emoji, split in unicode-range subsets."""

    def __init__(self, workdir):
        files = sorted((SOURCE_PACKAGE / "files").glob("noto-color-emoji-*-400-normal.woff"))
        if not files:
            fail(f"no Noto Color Emoji files under {SOURCE_PACKAGE}; run npm ci")
        self.version = None
        self.subsets = []
        for i, woff in enumerate(files):
            font = TTFont(woff)
            font.flavor = None
            path = Path(workdir) / f"source-{i}.ttf"
            font.save(path)
            self.subsets.append((path, font))
            self.version = font["name"].getDebugName(5)

    def find(self, texts):
        """For each text, (subset font, glyph id) of the first subset drawing it as one glyph."""
        found = [None] * len(texts)
        for path, font in self.subsets:
            cmap = font.getBestCmap()
            wanted = [i for i, t in enumerate(texts)
                      if found[i] is None and all(cp in cmap or cp == VS16 for cp in code_points(t))]
            if not wanted:
                continue
            placeholder = shape(path, [UNKNOWN_FLAG])[0][0] if 0x1F1FD in cmap else None
            for i, glyphs in zip(wanted, shape(path, [texts[i] for i in wanted])):
                if drawn_whole(glyphs, placeholder):
                    found[i] = (font, glyphs[0])
        missing = [texts[i] for i, f in enumerate(found) if f is None]
        if missing:
            fail(f"{SOURCE_PACKAGE.name} draws none of {missing}")
        return found


def svg_document(font, gid, parsed={}):
    """The parsed SVG document holding glyph `gid` of `font`; each document is parsed once."""
    doc = next((d for d in font["SVG "].docList if d.startGlyphID <= gid <= d.endGlyphID), None)
    if doc is None:
        fail(f"glyph {gid} has no SVG document")
    if id(doc) not in parsed:
        parsed[id(doc)] = ET.fromstring(doc.data)
    return parsed[id(doc)]


def glyph_svg(font, gid, strike, fit=None):
    """A standalone SVG of one glyph of `font`'s SVG table, framed like the system font's bitmaps.

    `fit`, a pair of pixel boxes (x, y, width, height), moves and scales the artwork so that the
    first box lands on the second."""
    root = svg_document(font, gid)
    defs = root.find(f"{{{SVG_NS}}}defs")
    by_id = {e.get("id"): e for e in (defs if defs is not None else [])}
    glyph = next((e for e in root if e.get("id") == f"glyph{gid}"), None)
    if glyph is None:
        fail(f"the SVG document has no glyph{gid}")
    # Only the definitions the glyph reaches, through href or url(#...), in document order.
    reached = set()
    refs = re.compile(r"url\(#([^)]+)\)")

    def visit(element):
        for node in element.iter():
            for name, value in node.attrib.items():
                ids = refs.findall(value)
                if name in (f"{{{XLINK_NS}}}href", "href") and value.startswith("#"):
                    ids.append(value[1:])
                for i in ids:
                    if i in by_id and i not in reached:
                        reached.add(i)
                        visit(by_id[i])

    visit(glyph)
    # SVG glyphs are in font units, y down from the baseline. The frame is the system strike's
    # bitmap box: its width, its height, and `ascender` pixels above the baseline.
    scale = font["head"].unitsPerEm / strike["ppem"]
    svg = ET.Element(f"{{{SVG_NS}}}svg", {
        "width": str(strike["width"]), "height": str(strike["height"]),
        "viewBox": f"0 {-strike['ascender'] * scale:.3f} {strike['width'] * scale:.3f} {strike['height'] * scale:.3f}",
    })
    kept = ET.SubElement(svg, f"{{{SVG_NS}}}defs")
    for element in (defs if defs is not None else []):
        if element.get("id") in reached:
            kept.append(element)
    if fit:
        (sx, sy, sw, sh), (dx, dy, dw, dh) = fit
        kx, ky = dw / sw, dh / sh
        # Pixel (x, y) is (x * scale, y * scale - ascender) in glyph units.
        top = strike["ascender"] * scale
        tx = dx * scale - sx * scale * kx
        ty = (dy * scale - top) - (sy * scale - top) * ky
        wrapper = ET.SubElement(svg, f"{{{SVG_NS}}}g", {"transform": f"matrix({kx:.5f} 0 0 {ky:.5f} {tx:.3f} {ty:.3f})"})
        wrapper.append(glyph)
    else:
        svg.append(glyph)
    return ET.tostring(svg, encoding="unicode")


def rasterise(svg, workdir, name):
    """The PNG of `svg` at its own size, quantised and recompressed."""
    source = Path(workdir) / f"{name}.svg"
    raw = Path(workdir) / f"{name}.png"
    small = Path(workdir) / f"{name}-q.png"
    source.write_text(svg, encoding="utf-8")
    run(["rsvg-convert", "--format=png", f"--output={raw}", str(source)])
    # Palette quantisation as Noto's build does it; pngquant writes nothing (status 98 or 99) where
    # the quality range cannot be met, and the full-colour image stays.
    quant = subprocess.run(["pngquant", "--speed=1", "--quality=85-95", "--skip-if-larger", "--strip",
                            "--force", f"--output={small}", str(raw)], capture_output=True)
    if quant.returncode not in (0, 98, 99):
        fail(f"pngquant failed on {name}: {quant.stderr.decode()}")
    if not small.exists():
        small = raw
    final = Path(workdir) / f"{name}-z.png"
    run(["zopflipng", "-y", "--lossy_transparent", str(small), str(final)])
    return final.read_bytes()


def ink_box(png, workdir, name):
    """The box (x, y, width, height) of a PNG's pixels that are not fully transparent."""
    path = Path(workdir) / f"{name}.png"
    path.write_bytes(png)
    box = run(["identify", "-format", "%@", str(path)], text=True).stdout
    w, h, x, y = map(int, re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box).groups())
    return x, y, w, h


def is_flag(text):
    return all(0x1F1E6 <= cp <= 0x1F1FF for cp in code_points(text))


def glyph_name(text):
    return "u" + "_".join(f"{cp:04X}" for cp in code_points(text) if cp != VS16)


def ranges(cps):
    """CSS unicode-range text of a set of code points, runs merged."""
    out = []
    for cp in sorted(cps):
        if out and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return ", ".join(f"U+{a:X}" if a == b else f"U+{a:X}-{b:X}" for a, b in out)


def build(out_dir):
    entries = catalogue()
    texts = [text for _, text, _ in entries]
    system_path = system_font_path()
    system = TTFont(system_path, recalcTimestamp=False)
    placeholder = shape(system_path, [UNKNOWN_FLAG])[0][0]
    system_glyphs = shape(system_path, texts)

    missing = [t for t, g in zip(texts, system_glyphs) if not drawn_whole(g, placeholder)]
    if not missing:
        fail("the system font draws every catalogue emoji; no supplement is needed")
    first = {code_points(t)[0] for t in missing}
    cmap_cps = {cp for t in missing for cp in code_points(t) if cp != VS16}
    system_cmap = system.getBestCmap()
    # What the supplement must also answer, copied from the system font (see the module text).
    copies = [(t, g[0]) for t, g in zip(texts, system_glyphs)
              if t not in missing and code_points(t)[0] in first
              and all(cp in cmap_cps or cp == VS16 for cp in code_points(t))]
    lacking = sorted(cp for cp in cmap_cps if cp not in system_cmap and chr(cp) not in missing)
    if lacking:
        fail(f"no glyph to map {[hex(cp) for cp in lacking]} to")

    strike_table = system["CBLC"].strikes[0].bitmapSizeTable
    sample = next(iter(system["CBDT"].strikeData[0].values()))
    strike = {"ppem": strike_table.ppemY, "width": sample.metrics.width, "height": sample.metrics.height,
              "ascender": sample.metrics.BearingY, "advance": sample.metrics.Advance}
    advance = system["hmtx"][system_cmap[ord("\U0001F600")]]

    with tempfile.TemporaryDirectory(prefix="emoji-supplement-") as workdir:
        art = ArtSource(workdir)
        sources = art.find(missing + [FLAG_FRAME])
        # Newer Noto flags fill more of the frame than the system's: a new flag takes the system
        # font's flag frame, measured on one flag both draw.
        source_flag = ink_box(rasterise(glyph_svg(*sources[-1], strike), workdir, "frame"), workdir, "frame-source")
        system_flag = ink_box(system["CBDT"].strikeData[0][system.getGlyphOrder()[shape(system_path, [FLAG_FRAME])[0][0]]].imageData,
                              workdir, "frame-system")
        jobs = {glyph_name(t): glyph_svg(font, gid, strike, (source_flag, system_flag) if is_flag(t) else None)
                for t, (font, gid) in zip(missing, sources)}
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            futures = {name: pool.submit(rasterise, svg, workdir, name) for name, svg in jobs.items()}
            images = {name: f.result() for name, f in futures.items()}

    # The system font cut down to the copies and the code points the ligatures are made of.
    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF"]
    options.name_IDs = [0, 13, 14]
    options.name_languages = [0x409]
    options.notdef_outline = True
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(gids=[gid for _, gid in copies],
                       unicodes=[cp for cp in cmap_cps if cp in system_cmap])
    copy_names = {t: system.getGlyphOrder()[gid] for t, gid in copies}
    subsetter.subset(system)
    font = system

    # The new glyphs, after the copies, with the system strike's metrics.
    order = font.getGlyphOrder()
    new_names = [name for name in images if name not in order]
    font.setGlyphOrder(order + new_names)
    strike_data = font["CBDT"].strikeData[0]
    for name in new_names:
        metrics = SmallGlyphMetrics()
        metrics.height, metrics.width = strike["height"], strike["width"]
        metrics.BearingX, metrics.BearingY, metrics.Advance = 0, strike["ascender"], strike["advance"]
        bitmap = cbdt_bitmap_format_17(b"", font)
        del bitmap.data
        bitmap.metrics, bitmap.imageData = metrics, images[name]
        strike_data[name] = bitmap
        font["hmtx"][name] = advance
        if "vmtx" in font:
            font["vmtx"][name] = font["vmtx"][order[-1]]
    index = eblc_index_sub_table_1(None, font)
    index.indexFormat, index.imageFormat = 1, 17
    index.names = new_names
    index.firstGlyphIndex, index.lastGlyphIndex = font.getGlyphID(new_names[0]), font.getGlyphID(new_names[-1])
    strike_entry = font["CBLC"].strikes[0]
    strike_entry.indexSubTables.append(index)
    strike_entry.bitmapSizeTable.endGlyphIndex = index.lastGlyphIndex
    strike_entry.bitmapSizeTable.numberOfIndexSubTables = len(strike_entry.indexSubTables)

    for table in font["cmap"].tables:
        for t in missing:
            cps = [cp for cp in code_points(t) if cp != VS16]
            if len(cps) == 1 and (cps[0] <= 0xFFFF or table.format == 12):
                table.cmap[cps[0]] = glyph_name(t)
    cmap = font.getBestCmap()

    def components(text):
        return " ".join(cmap[cp] for cp in code_points(text) if cp != VS16)

    rules = [f"  sub {components(t)} by {glyph_name(t)};" for t in missing if len(components(t).split()) > 1]
    rules += [f"  sub {components(t)} by {copy_names[t]};" for t, _ in copies if len(components(t).split()) > 1]
    addOpenTypeFeaturesFromString(font, "languagesystem DFLT dflt;\nfeature ccmp {\n" + "\n".join(rules) + "\n} ccmp;\n")

    name = font["name"]
    version = "Version 1.000"
    for name_id, text in [(1, FAMILY), (2, "Regular"), (3, f"{FAMILY};{version}"), (4, FAMILY),
                          (5, f"{version}; from {system['name'].getDebugName(5) or 'the system font'} "
                              f"and {art.version}"),
                          (6, FAMILY.replace(" ", "") + "-Regular")]:
        name.setName(text, name_id, 3, 1, 0x409)
    font["OS/2"].recalcUnicodeRanges(font)

    out_dir.mkdir(parents=True, exist_ok=True)
    font_path = out_dir / "emoji-supplement.ttf"
    font.save(font_path)
    (out_dir / "emoji_supplement.h").write_text(
        "// Generated by tools/emoji-supplement.py (make emoji-supplement) with emoji-supplement.ttf;\n"
        "// do not edit. The first code point of every sequence the supplement draws: its face's\n"
        "// unicode-range, so that everything else keeps the system font.\n"
        "#pragma once\n\n"
        "namespace shell {\n"
        f'inline constexpr char kEmojiSupplementRange[] = "{ranges(first)}";\n'
        "}  // namespace shell\n", encoding="utf-8")
    print(f"{font_path}: {font_path.stat().st_size} bytes, {len(missing)} missing emoji "
          f"drawn from {art.version}, {len(copies)} copies of the system font's; unicode-range {ranges(first)}")


if __name__ == "__main__":
    build(Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT / "shell/fonts")
