#!/usr/bin/env python3
"""Generates the URL library's Unicode tables for domain to ASCII.

    unicode_tables.py DATA_DIR OLD_DATA_DIR OUT_DIR

DATA_DIR holds the Unicode files the tables come from (IdnaMappingTable.txt,
UnicodeData.txt, DerivedNormalizationProps.txt, DerivedJoiningType.txt);
OLD_DATA_DIR the same files of the Unicode version the ICU test oracle
implements. Writes OUT_DIR/src/unicode_tables.cpp (the library's tables) and
OUT_DIR/tests/idna_stable_code_points.inc (the code points whose data is the
same in both versions, which the differential fuzzer draws from).
"""
import os
import re
import sys

MAX = 0x110000
SHIFT = 7  # two-stage lookups: blocks of 128 code points
BLOCK = 1 << SHIFT

# Status numbers shared with src/unicode_tables.h.
STATUS = {"valid": 0, "mapped": 1, "ignored": 2, "disallowed": 3, "deviation": 4}
BIDI = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "ON", "other"]
JOINING = ["U", "C", "D", "L", "R", "T"]


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_points(field):
    first, _, last = field.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def unicode_version(directory):
    with open(os.path.join(directory, "IdnaMappingTable.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.search(r"Version:?\s*([0-9.]+)", line)
            if m:
                return m.group(1).rstrip(".")
    raise SystemExit("no version line in IdnaMappingTable.txt")


def load(directory):
    """Everything the library reads, per code point, for one Unicode version."""
    status = [STATUS["disallowed"]] * MAX
    mapping = [None] * MAX
    for fields in data_lines(os.path.join(directory, "IdnaMappingTable.txt")):
        name = fields[1]
        # Older tables: with UseSTD3ASCIIRules off these are plain valid/mapped.
        name = {"disallowed_STD3_valid": "valid", "disallowed_STD3_mapped": "mapped"}.get(name, name)
        target = None
        if name == "mapped" and len(fields) > 2 and fields[2]:
            target = tuple(int(x, 16) for x in fields[2].split())
        for cp in code_points(fields[0]):
            status[cp] = STATUS[name]
            mapping[cp] = target

    ccc = [0] * MAX
    bidi = ["L"] * MAX
    mark = [False] * MAX
    decomposition = {}
    start = None
    for fields in data_lines(os.path.join(directory, "UnicodeData.txt")):
        cp = int(fields[0], 16)
        if fields[1].endswith("First>"):
            start = cp
            continue
        first = start if fields[1].endswith("Last>") else cp
        start = None
        for c in range(first, cp + 1):
            ccc[c] = int(fields[3])
            bidi[c] = fields[4] if fields[4] in BIDI else "other"
            mark[c] = fields[2].startswith("M")
        if fields[5] and not fields[5].startswith("<"):
            decomposition[cp] = tuple(int(x, 16) for x in fields[5].split())

    joining = ["U"] * MAX
    for fields in data_lines(os.path.join(directory, "DerivedJoiningType.txt")):
        for cp in code_points(fields[0]):
            joining[cp] = fields[1]

    exclusion = [False] * MAX
    nfc_quick_check_yes = [True] * MAX
    for fields in data_lines(os.path.join(directory, "DerivedNormalizationProps.txt")):
        if fields[1] == "Full_Composition_Exclusion":
            for cp in code_points(fields[0]):
                exclusion[cp] = True
        elif fields[1] == "NFC_QC" and fields[2] in ("N", "M"):
            for cp in code_points(fields[0]):
                nfc_quick_check_yes[cp] = False

    return dict(status=status, mapping=mapping, ccc=ccc, bidi=bidi, mark=mark, joining=joining,
                decomposition=decomposition, exclusion=exclusion, nfc_yes=nfc_quick_check_yes)


def full_decomposition(cp, decomposition):
    if cp not in decomposition:
        return (cp,)
    return tuple(c for part in decomposition[cp] for c in full_decomposition(part, decomposition))


def two_stage(values):
    """Splits values into deduplicated blocks: (stage1 block numbers, stage2 values)."""
    blocks, stage1, stage2 = {}, [], []
    for start in range(0, MAX, BLOCK):
        block = tuple(values[start:start + BLOCK])
        if block not in blocks:
            blocks[block] = len(blocks)
            stage2.extend(block)
        stage1.append(blocks[block])
    return stage1, stage2


def c_array(name, ctype, values, per_line=16, fmt="{}"):
    bits = {"std::uint8_t": 8, "std::uint16_t": 16, "char32_t": 21}[ctype]
    assert max(values) < 1 << bits, f"{name} outgrew {ctype}"
    lines = [f"extern const {ctype} {name}[] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def generate_tables(d, version):
    # IDNA: a 16-bit value per code point, status in the low 3 bits and, for
    # mapped code points, the mapping's number above them.
    mapping_ids, mapping_data, mapping_offsets = {}, [], [0]
    idna = [0] * MAX
    for cp in range(MAX):
        value = d["status"][cp]
        target = d["mapping"][cp]
        if target is not None:
            if target not in mapping_ids:
                mapping_ids[target] = len(mapping_ids)
                mapping_data.extend(target)
                mapping_offsets.append(len(mapping_data))
            value |= mapping_ids[target] << 3
        idna[cp] = value
    assert len(mapping_ids) < 1 << 13
    # Domain to ASCII skips the status check for mapped text that NFC leaves
    # alone, which holds only while mapping values are valid code points.
    for target in mapping_ids:
        assert all(d["status"][c] in (STATUS["valid"], STATUS["deviation"]) for c in target), target
    # It also maps ASCII without the table: upper case to lower, the rest kept.
    for cp in range(0x80):
        upper = ord("A") <= cp <= ord("Z")
        assert (d["status"][cp], d["mapping"][cp]) == ((STATUS["mapped"], (cp + 32,)) if upper else (STATUS["valid"], None)), cp
    idna_stage1, idna_stage2 = two_stage(idna)

    # The properties the checks read, as an index into a list of records.
    records, props = {}, [0] * MAX
    for cp in range(MAX):
        record = (d["ccc"][cp], BIDI.index(d["bidi"][cp]), JOINING.index(d["joining"][cp]),
                  int(d["mark"][cp]), int(d["nfc_yes"][cp]))
        props[cp] = records.setdefault(record, len(records))
    props_stage1, props_stage2 = two_stage(props)
    record_list = sorted(records, key=records.get)

    # Canonical decompositions (Hangul syllables are computed), fully expanded.
    decomposed = sorted(d["decomposition"])
    decomposition_data, decomposition_entries = [], []
    for cp in decomposed:
        full = full_decomposition(cp, d["decomposition"])
        decomposition_entries.append((cp, len(decomposition_data), len(full)))
        decomposition_data.extend(full)

    # Primary composites: pairs that recompose, sorted by (first, second).
    pairs = sorted((parts[0], parts[1], cp) for cp, parts in d["decomposition"].items()
                   if len(parts) == 2 and not d["exclusion"][cp])

    out = [f"""// Generated by desktop/url/tools/unicode_tables.py from the Unicode {version} data files
// IdnaMappingTable.txt, UnicodeData.txt, DerivedNormalizationProps.txt and
// DerivedJoiningType.txt. Do not edit; run the generator instead (see README).
#include "unicode_tables.h"

namespace url::unicode::tables {{
"""]
    out.append(c_array("idna_stage1", "std::uint8_t", idna_stage1))
    out.append(c_array("idna_stage2", "std::uint16_t", idna_stage2))
    out.append(c_array("mapping_offsets", "std::uint16_t", mapping_offsets))
    out.append(c_array("mapping_data", "char32_t", mapping_data, 8, "0x{:X}"))
    out.append(c_array("properties_stage1", "std::uint8_t", props_stage1))
    out.append(c_array("properties_stage2", "std::uint8_t", props_stage2))
    out.append("extern const Properties property_records[] = {\n" + "\n".join(
        f"    {{{ccc}, BidiClass::{BIDI[b]}, JoiningType::{JOINING[j]}, {str(bool(m)).lower()}, "
        f"{str(bool(y)).lower()}}}," for ccc, b, j, m, y in record_list) + "\n};")
    out.append("extern const Decomposition decompositions[] = {\n" + "\n".join(
        f"    {{0x{cp:X}, {offset}, {length}}}," for cp, offset, length in decomposition_entries) + "\n};")
    out.append(f"extern const std::size_t decomposition_count = {len(decomposition_entries)};")
    out.append(c_array("decomposition_data", "char32_t", decomposition_data, 8, "0x{:X}"))
    out.append("extern const Composition compositions[] = {\n" + "\n".join(
        f"    {{0x{a:X}, 0x{b:X}, 0x{c:X}}}," for a, b, c in pairs) + "\n};")
    out.append(f"extern const std::size_t composition_count = {len(pairs)};")
    out.append("\n}  // namespace url::unicode::tables\n")
    return "\n".join(out)


def stable_code_points(new, old, new_version, old_version):
    """Ranges of code points (no surrogates) whose data agrees in both versions."""
    keys = ("status", "mapping", "ccc", "bidi", "mark", "joining", "exclusion", "nfc_yes")

    def same(cp):
        if 0xD800 <= cp <= 0xDFFF:
            return False
        if any(new[k][cp] != old[k][cp] for k in keys):
            return False
        return new["decomposition"].get(cp) == old["decomposition"].get(cp)

    ranges, start = [], None
    for cp in range(MAX + 1):
        if cp < MAX and same(cp):
            if start is None:
                start = cp
        elif start is not None:
            ranges.append((start, cp - 1))
            start = None
    body = "\n".join(f"    {{0x{a:X}, 0x{b:X}}}," for a, b in ranges)
    return (f"// Generated by desktop/url/tools/unicode_tables.py: the code points whose IDNA\n"
            f"// status and mapping, combining class, bidi class, joining type, general\n"
            f"// category Mark and normalisation data are the same in Unicode {old_version}\n"
            f"// and {new_version}, as {{first, last}} ranges.\n{body}\n")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    data_dir, old_dir, out_dir = sys.argv[1:]
    new, old = load(data_dir), load(old_dir)
    new_version, old_version = unicode_version(data_dir), unicode_version(old_dir)
    with open(os.path.join(out_dir, "src", "unicode_tables.cpp"), "w", encoding="utf-8") as f:
        f.write(generate_tables(new, new_version))
    with open(os.path.join(out_dir, "tests", "idna_stable_code_points.inc"), "w", encoding="utf-8") as f:
        f.write(stable_code_points(new, old, new_version, old_version))


if __name__ == "__main__":
    main()
