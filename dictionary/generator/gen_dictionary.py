#!/usr/bin/env python3
"""Turns the tag dictionary's data files into C++ tables.

    gen_dictionary.py --output DictionaryTables.gen.cpp file.tsv exif.tsv iptc.tsv xmp.tsv

The data files are read in the order given; every family record starts a family,
and families, groups, tags and items are registered in file order. The record
formats are described at the top of each data file.

The generator checks the dictionary's invariants and exits with status 1 and a
message naming the file and line when one breaks:
  - a group holds exactly the number of tags its record gives;
  - every enumeration tag has items, exactly as many as its record gives, and an
    item record follows an enumeration tag;
  - tag ids are unique within a group; a name or an item value given twice must be
    declared with allow-duplicate-name / allow-duplicate-value, and every such
    declaration must match a real duplicate;
  - group ids and names are unique within a family, exiv2 group names within the
    Exif family and its exiv2-only groups;
  - each family's groups, tags, enumeration tags and items add up to the totals of
    its family record (a copied group counts with its copied content);
  - types, flags, ids, values and callback names are well-formed;
  - the Layout flag (16) stands only on Exif tags of type b, s, l or u that are
    not enumerations, and not beside System (which keeps a tag out already).
"""
import argparse
import os
import re
import sys

TYPE_CODES = {
    'b': 1, 'a': 2, 's': 3, 'l': 4, 'r': 5, 'u': 7, 'L': 9, 'R': 10,
    'D': 11, 'T': 12, 'S': 13, 'x': 15, 'X': 16, 'f': 17, 'd': 18,
}
XMP_TYPE_CODES = {'x', 'X'}
# Value-text callbacks: to-text and to-display take format functions, from-text
# parse functions.
FORMAT_CALLBACKS = {
    'FormatVersionBytes', 'FormatGpsVersionId', 'FormatGpsAltitude', 'FormatGpsTimeStamp',
    'FormatGpsTimeStampText', 'FormatGpsAltitudeText',
    'FormatExposureTime', 'FormatFNumber', 'FormatShutterSpeedValue', 'FormatApertureValue',
    'FormatExposureBias', 'FormatFocalLength', 'FormatComponentsConfiguration',
}
PARSE_CALLBACKS = {'ParseVersionBytes', 'ParseGpsVersionId', 'ParseGpsAltitude', 'ParseGpsTimeStamp'}
FLAG_SYSTEM = 8
# A position or size of data in the file, which a write recomputes.
FLAG_LAYOUT = 16
LAYOUT_TYPE_CODES = {'b', 's', 'l', 'u'}
EXIF_FAMILY_ID = 2


class DataError(Exception):
    pass


class Tag:
    def __init__(self, where):
        self.where = where
        self.id = 0
        self.name = ''
        self.type = 0
        self.flags = 0
        self.min = 0
        self.max = 0
        self.description = None
        self.is_enum = False
        self.declared_items = 0
        self.items = []
        self.callbacks = (None, None, None)
        self.xmp_property = None


class Group:
    def __init__(self, where):
        self.where = where
        self.id = 0
        self.name = ''
        self.description = None
        self.exiv2 = None
        self.declared_tags = 0
        self.copy_of = None
        self.tags = []
        self.allowed_dup_names = []
        self.allowed_dup_values = []
        self.allowed_empty_enums = []
        self.xmp_prefix = None
        self.is_xmp_schema = False
        self.map_only = []

    def effective_tags(self, family):
        if self.copy_of is None:
            return self.tags
        return family.group_by_id[self.copy_of].tags


class Family:
    def __init__(self, where):
        self.where = where
        self.id = 0
        self.name = ''
        self.description = None
        self.totals = (0, 0, 0, 0)
        self.groups = []
        self.group_by_id = {}
        self.exiv2_only = []


# ------------------------------------------------------------------ reading

def parse_text(field, where, allow_none=True):
    if field == '-':
        if not allow_none:
            raise DataError(f'{where}: a text is required here')
        return None
    if len(field) < 2 or field[0] != '"' or field[-1] != '"':
        raise DataError(f'{where}: text not in double quotes: {field!r}')
    out = []
    i = 1
    end = len(field) - 1
    while i < end:
        c = field[i]
        if c == '\\':
            if i + 1 >= end:
                raise DataError(f'{where}: text ends in a lone backslash: {field!r}')
            n = field[i + 1]
            if n not in '"\\tnr':
                raise DataError(f'{where}: unknown escape \\{n} in {field!r}')
            out.append({'"': '"', '\\': '\\', 't': '\t', 'n': '\n', 'r': '\r'}[n])
            i += 2
        elif c == '"':
            raise DataError(f'{where}: unescaped double quote inside {field!r}')
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def parse_int(field, where, lo, hi, what):
    try:
        v = int(field, 0) if field.lower().startswith('0x') else int(field, 10)
    except ValueError:
        raise DataError(f'{where}: {what} is not a number: {field!r}')
    if not lo <= v <= hi:
        raise DataError(f'{where}: {what} {v} out of range {lo}..{hi}')
    return v


def parse_opt_int(field, where, lo, hi, what):
    return None if field == '-' else parse_int(field, where, lo, hi, what)


def parse_callback(field, where, kinds):
    if field == '-':
        return None
    if field not in kinds:
        raise DataError(f'{where}: unknown callback {field!r} for this slot')
    return field


def expect(fields, n, where, kind):
    if len(fields) != n:
        raise DataError(f'{where}: record "{kind}" needs {n} fields, has {len(fields)}')


def check_layout(tag, type_code, family, where):
    if family.id != EXIF_FAMILY_ID:
        raise DataError(f'{where}: the Layout flag (16) is for Exif tags only')
    if type_code not in LAYOUT_TYPE_CODES:
        raise DataError(f'{where}: a Layout tag holds positions or sizes: type b, s, l or u, not {type_code!r}')
    if tag.is_enum:
        raise DataError(f'{where}: a Layout tag is no enumeration')
    if tag.flags & FLAG_SYSTEM:
        raise DataError(f'{where}: a System tag is kept out already; give it the Layout flag (16) or System (8), not both')


def read_files(paths):
    families = []
    family = group = tag = None

    for path in paths:
        with open(path, encoding='utf-8', newline='') as f:
            for lineno, raw in enumerate(f, 1):
                where = f'{os.path.basename(path)}:{lineno}'
                line = raw.rstrip('\n')
                if line.endswith('\r'):
                    raise DataError(f'{where}: CR line ending')
                if not line.strip() or line.startswith('#'):
                    continue
                fields = line.split('\t')
                kind = fields[0]
                if kind == 'family':
                    expect(fields, 8, where, kind)
                    family = Family(where)
                    family.id = parse_int(fields[1], where, 1, 255, 'family id')
                    family.name = parse_text(fields[2], where, False)
                    family.description = parse_text(fields[3], where)
                    family.totals = tuple(parse_int(x, where, 0, 1 << 31, 'total') for x in fields[4:8])
                    families.append(family)
                    group = tag = None
                elif kind in ('group', 'schema'):
                    if family is None:
                        raise DataError(f'{where}: {kind} before any family')
                    group = Group(where)
                    if kind == 'group':
                        expect(fields, 7, where, kind)
                        group.id = parse_int(fields[1], where, 0, 255, 'group id')
                        group.name = parse_text(fields[2], where, False)
                        group.description = parse_text(fields[3], where)
                        group.exiv2 = parse_text(fields[4], where)
                        group.declared_tags = parse_int(fields[5], where, 0, 65535, 'tag count')
                        group.copy_of = parse_opt_int(fields[6], where, 0, 255, 'copied group id')
                    else:
                        expect(fields, 6, where, kind)
                        group.is_xmp_schema = True
                        group.id = parse_int(fields[1], where, 0, 255, 'schema id')
                        group.name = parse_text(fields[2], where, False)
                        group.xmp_prefix = parse_text(fields[3], where)
                        group.exiv2 = parse_text(fields[4], where, False)
                        group.declared_tags = parse_int(fields[5], where, 0, 65535, 'property count')
                    if group.id in family.group_by_id:
                        raise DataError(f'{where}: group id {group.id} given twice in family {family.name}')
                    if any(g.name == group.name for g in family.groups):
                        raise DataError(f'{where}: group name {group.name!r} given twice in family {family.name}')
                    family.groups.append(group)
                    family.group_by_id[group.id] = group
                    tag = None
                elif kind == 'tag':
                    if group is None or group.is_xmp_schema:
                        raise DataError(f'{where}: tag outside of a group')
                    if group.copy_of is not None:
                        raise DataError(f'{where}: a copied group lists no tags of its own')
                    expect(fields, 12, where, kind)
                    tag = Tag(where)
                    tag.id = parse_int(fields[1], where, 0, 0xFFFF, 'tag id')
                    tag.name = parse_text(fields[2], where, False)
                    if fields[3] not in TYPE_CODES:
                        raise DataError(f'{where}: unknown type code {fields[3]!r}')
                    tag.type = TYPE_CODES[fields[3]]
                    tag.flags = parse_int(fields[4], where, 0, 31, 'flags')
                    tag.min = parse_int(fields[5], where, 0, 0xFFFFFFFF, 'min count')
                    tag.max = parse_int(fields[6], where, 0, 0xFFFFFFFF, 'max count')
                    if fields[7] != '-':
                        tag.is_enum = True
                        tag.declared_items = parse_int(fields[7], where, 0, 1 << 20, 'item count')
                    tag.callbacks = (parse_callback(fields[8], where, FORMAT_CALLBACKS),
                                     parse_callback(fields[9], where, PARSE_CALLBACKS),
                                     parse_callback(fields[10], where, FORMAT_CALLBACKS))
                    tag.description = parse_text(fields[11], where)
                    if tag.flags & FLAG_LAYOUT:
                        check_layout(tag, fields[3], family, where)
                    group.tags.append(tag)
                elif kind == 'item':
                    expect(fields, 3, where, kind)
                    if tag is None or not tag.is_enum:
                        raise DataError(f'{where}: item without an enumeration tag before it')
                    value = parse_int(fields[1], where, 0, 0xFFFFFFFF, 'item value')
                    tag.items.append((value, parse_text(fields[2], where, False)))
                elif kind == 'property':
                    if group is None or not group.is_xmp_schema:
                        raise DataError(f'{where}: property outside of a schema')
                    expect(fields, 6, where, kind)
                    tag = Tag(where)
                    tag.id = parse_int(fields[1], where, 0, 0xFFFF, 'property index')
                    tag.xmp_property = parse_text(fields[2], where, False)
                    tag.name = parse_text(fields[3], where, False)
                    if fields[4] not in XMP_TYPE_CODES:
                        raise DataError(f'{where}: an XMP property is of type x or X, not {fields[4]!r}')
                    tag.type = TYPE_CODES[fields[4]]
                    tag.description = parse_text(fields[5], where)
                    group.tags.append(tag)
                elif kind == 'map-only':
                    if group is None or not group.is_xmp_schema:
                        raise DataError(f'{where}: map-only outside of a schema')
                    expect(fields, 3, where, kind)
                    group.map_only.append((parse_text(fields[1], where, False),
                                           parse_int(fields[2], where, 0, 0xFFFF, 'index'), where))
                    tag = None
                elif kind == 'allow-duplicate-name':
                    if group is None:
                        raise DataError(f'{where}: {kind} outside of a group')
                    expect(fields, 2, where, kind)
                    group.allowed_dup_names.append((parse_text(fields[1], where, False), where))
                    tag = None
                elif kind == 'allow-duplicate-value':
                    if group is None:
                        raise DataError(f'{where}: {kind} outside of a group')
                    expect(fields, 3, where, kind)
                    group.allowed_dup_values.append((parse_int(fields[1], where, 0, 0xFFFF, 'tag id'),
                                                     parse_int(fields[2], where, 0, 0xFFFFFFFF, 'value'), where))
                    tag = None
                elif kind == 'allow-empty-enumeration':
                    if group is None:
                        raise DataError(f'{where}: {kind} outside of a group')
                    expect(fields, 2, where, kind)
                    group.allowed_empty_enums.append((parse_int(fields[1], where, 0, 0xFFFF, 'tag id'), where))
                    tag = None
                elif kind == 'exiv2-only-group':
                    if family is None:
                        raise DataError(f'{where}: {kind} before any family')
                    expect(fields, 3, where, kind)
                    family.exiv2_only.append((parse_int(fields[1], where, 0, 255, 'group id'),
                                              parse_text(fields[2], where, False), where))
                    group = tag = None
                else:
                    raise DataError(f'{where}: unknown record {kind!r}')
    return families


# ------------------------------------------------------------------ checks

def check(families):
    family_ids = set()
    for fam in families:
        if fam.id in family_ids:
            raise DataError(f'{fam.where}: family id {fam.id} given twice')
        family_ids.add(fam.id)
        n_tags = n_enum = n_items = 0
        for g in fam.groups:
            if g.copy_of is not None:
                src = fam.group_by_id.get(g.copy_of)
                if src is None or src is g or src.copy_of is not None:
                    raise DataError(f'{g.where}: group {g.name} copies group {g.copy_of}, which has no tags of its own here')
                if fam.groups.index(src) > fam.groups.index(g):
                    raise DataError(f'{g.where}: group {g.name} copies a group registered after it')
            tags = g.effective_tags(fam)
            if len(tags) != g.declared_tags:
                raise DataError(f'{g.where}: group {fam.name}/{g.name} has {len(tags)} tags, its record says {g.declared_tags}')
            if g.copy_of is not None:
                n_tags += len(tags)
                n_enum += sum(1 for t in tags if t.is_enum)
                n_items += sum(len(t.items) for t in tags)
                continue
            ids = {}
            names = {}
            allowed_empty = {i for i, _ in g.allowed_empty_enums}
            for i, where in g.allowed_empty_enums:
                hits = [t for t in g.tags if t.id == i]
                if not hits or not hits[0].is_enum or hits[0].items:
                    raise DataError(f'{where}: tag 0x{i:04X} of {g.name} is declared an empty enumeration but is not one')
            for t in g.tags:
                if t.id in ids:
                    raise DataError(f'{t.where}: tag id 0x{t.id:04X} given twice in {fam.name}/{g.name} (first at {ids[t.id]})')
                ids[t.id] = t.where
                names[t.name] = names.get(t.name, 0) + 1
                if t.is_enum:
                    if not t.items and t.id not in allowed_empty:
                        raise DataError(f'{t.where}: enumeration tag {g.name}/{t.name} has no items')
                    if len(t.items) != t.declared_items:
                        raise DataError(f'{t.where}: enumeration tag {g.name}/{t.name} has {len(t.items)} items, its record says {t.declared_items}')
                if g.is_xmp_schema and t.id != g.tags.index(t):
                    raise DataError(f'{t.where}: property index {t.id} is not its position {g.tags.index(t)}')
                n_tags += 1
                if t.is_enum:
                    n_enum += 1
                    n_items += len(t.items)
            # duplicate names: declared exactly
            dup_names = sorted(n for n, k in names.items() if k > 1)
            allowed = sorted(n for n, _ in g.allowed_dup_names)
            if len(set(allowed)) != len(allowed):
                raise DataError(f'{g.where}: a duplicate name of {g.name} is declared twice')
            if dup_names != allowed:
                extra = sorted(set(dup_names) - set(allowed))
                stale = sorted(set(allowed) - set(dup_names))
                raise DataError(f'{g.where}: group {fam.name}/{g.name}: names given twice but not declared: {extra}; '
                                f'declared but not given twice: {stale}')
            # duplicate item values: declared exactly
            dup_values = []
            for t in g.tags:
                seen = set()
                for v, _ in t.items:
                    if v in seen and (t.id, v) not in dup_values:
                        dup_values.append((t.id, v))
                    seen.add(v)
            allowed_v = [(i, v) for i, v, _ in g.allowed_dup_values]
            if len(set(allowed_v)) != len(allowed_v):
                raise DataError(f'{g.where}: a duplicate value of {g.name} is declared twice')
            if sorted(dup_values) != sorted(allowed_v):
                extra = sorted(set(dup_values) - set(allowed_v))
                stale = sorted(set(allowed_v) - set(dup_values))
                raise DataError(f'{g.where}: group {fam.name}/{g.name}: item values given twice but not declared '
                                f'(tag id, value): {extra}; declared but not given twice: {stale}')
            # XMP property map
            if g.is_xmp_schema:
                mapped = {}
                for t in g.tags:
                    if t.xmp_property in mapped:
                        raise DataError(f'{t.where}: property {t.xmp_property!r} given twice in schema {g.name}')
                    mapped[t.xmp_property] = t.id
                for name, index, where in g.map_only:
                    if name in mapped:
                        raise DataError(f'{where}: property {name!r} already in the map of schema {g.name}')
                    mapped[name] = index
        totals = (len(fam.groups), n_tags, n_enum, n_items)
        if totals != fam.totals:
            raise DataError(f'{fam.where}: family {fam.name} has groups/tags/enumeration tags/items '
                            f'{"/".join(map(str, totals))}, its record says {"/".join(map(str, fam.totals))}')
        # exiv2 names and exiv2-only groups
        if fam.exiv2_only:
            exiv2_names = {}
            for g in fam.groups:
                if g.exiv2 is None:
                    raise DataError(f'{g.where}: group {g.name} has no exiv2 group name')
                if g.exiv2 in exiv2_names:
                    raise DataError(f'{g.where}: exiv2 group {g.exiv2!r} given to two groups')
                exiv2_names[g.exiv2] = g.id
            top = max(g.id for g in fam.groups)
            only_ids = set()
            for gid, name, where in fam.exiv2_only:
                if gid <= top or gid in fam.group_by_id:
                    raise DataError(f'{where}: exiv2-only group id {gid} must lie above every group id ({top})')
                if name in exiv2_names:
                    raise DataError(f'{where}: exiv2 group {name!r} is given twice')
                if gid in only_ids:
                    raise DataError(f'{where}: exiv2-only group id {gid} given twice')
                exiv2_names[name] = gid
                only_ids.add(gid)


# ------------------------------------------------------------------ writing

def c_string(s):
    if s is None:
        return 'nullptr'
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == '\\':
            out.append('\\\\')
        elif ch == '?':
            out.append('\\?')  # no trigraph can form
        elif o < 0x20 or o == 0x7F:
            out.append(f'\\{o:03o}')
        elif o < 0x80:
            out.append(ch)
        else:
            for b in ch.encode('utf-8'):
                out.append(f'\\{b:03o}')
    out.append('"')
    return ''.join(out)


def write_cpp(families, path):
    lines = []
    w = lines.append
    w('// Generated by dictionary/generator/gen_dictionary.py from dictionary/data/*.tsv.')
    w('// Do not edit: change the data files instead.')
    w('#include "dictionary/DictionaryTables.h"')
    w('')
    w('namespace ZEVUza {')
    w('namespace {')
    w('')
    group_arrays = {}
    for fam in families:
        for g in fam.groups:
            if g.copy_of is not None or not g.tags:
                continue
            base = f'{fam.id}_{g.id}'
            for t in g.tags:
                if t.items:
                    w(f'const EnumItemData kItems_{base}_{t.id:04X}[] = {{')
                    for v, s in t.items:
                        w(f'    {{{v}u, {c_string(s)}}},')
                    w('};')
            w(f'const TagData kTags_{base}[] = {{')
            for t in g.tags:
                items = f'kItems_{base}_{t.id:04X}' if t.items else 'nullptr'
                cb = ', '.join(c_string(c) for c in t.callbacks)
                w(f'    {{0x{t.id:04X}, {c_string(t.name)}, {t.type}, {t.flags}, {t.min}u, {t.max}u,')
                w(f'     {c_string(t.description)},')
                w(f'     {"true" if t.is_enum else "false"}, {items}, {len(t.items)}u, {cb}, {c_string(t.xmp_property)}}},')
            w('};')
            w('')
            group_arrays[(fam.id, g.id)] = f'kTags_{base}'
    for fam in families:
        w(f'const GroupData kGroups_{fam.id}[] = {{')
        for g in fam.groups:
            src = g if g.copy_of is None else fam.group_by_id[g.copy_of]
            arr = group_arrays.get((fam.id, src.id), 'nullptr')
            n = len(src.tags)
            w(f'    {{{g.id}, {c_string(g.name)}, {c_string(g.description)}, {c_string(g.exiv2)}, {arr}, {n}u}},')
        w('};')
    w('')
    schemas = [(fam, g) for fam in families for g in fam.groups if g.is_xmp_schema]
    for fam, g in schemas:
        w(f'const XmpPropertyIndexData kXmpMap_{g.id}[] = {{')
        for t in g.tags:
            w(f'    {{{c_string(t.xmp_property)}, {t.id}}},')
        for name, index, _ in g.map_only:
            w(f'    {{{c_string(name)}, {index}}},')
        w('};')
    w('')
    w('}  // namespace')
    w('')
    w('const FamilyData g_dictionaryFamilies[] = {')
    for fam in families:
        w(f'    {{{fam.id}, {c_string(fam.name)}, {c_string(fam.description)}, kGroups_{fam.id}, {len(fam.groups)}u}},')
    w('};')
    w(f'const uint32_t g_dictionaryFamilyCount = {len(families)}u;')
    w('')
    w('const XmpSchemaMapData g_xmpSchemaMaps[] = {')
    for fam, g in schemas:
        w(f'    {{{g.id}, {c_string(g.xmp_prefix)}, kXmpMap_{g.id}, {len(g.tags) + len(g.map_only)}u}},')
    if not schemas:
        w('    {0, nullptr, nullptr, 0u},')
    w('};')
    w(f'const uint32_t g_xmpSchemaMapCount = {len(schemas)}u;')
    w('')
    only = [(gid, name) for fam in families for gid, name, _ in fam.exiv2_only]
    w('const Exiv2OnlyGroupData g_exiv2OnlyGroups[] = {')
    for gid, name in only:
        w(f'    {{{gid}, {c_string(name)}}},')
    if not only:
        w('    {0, nullptr},')
    w('};')
    w(f'const uint32_t g_exiv2OnlyGroupCount = {len(only)}u;')
    w('')
    w('}  // namespace ZEVUza')
    text = '\n'.join(lines) + '\n'
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--output', required=True, help='the C++ file to write')
    ap.add_argument('--check-only', action='store_true', help='check the data, write nothing')
    ap.add_argument('data', nargs='+', help='data files, in registration order')
    args = ap.parse_args(argv)
    try:
        families = read_files(args.data)
        check(families)
    except (DataError, OSError, UnicodeDecodeError) as e:
        print(f'gen_dictionary: error: {e}', file=sys.stderr)
        return 1
    if not args.check_only:
        write_cpp(families, args.output)
    for fam in families:
        n = sum(len(g.effective_tags(fam)) for g in fam.groups)
        print(f'gen_dictionary: {fam.name}: {len(fam.groups)} groups, {n} tags')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
