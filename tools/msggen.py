#!/usr/bin/env python3
"""Message class generator.

Reads the message schema (schema/sNN/fields.txt, one row per field) and
writes the message classes of libmsgschema, a message dictionary and the
fill code of the schema tests.

  msggen.py --check ROOT                 validate every subsystem file
  msggen.py --gen ROOT --sub sNN --out DIR
                                         write DIR/sNN/M_X.h, M_X.cpp, sNN_all.cpp
  msggen.py --dic ROOT --out FILE        write the message dictionary
  msggen.py --tests ROOT --sub sNN --out DIR
                                         write DIR/sNN_fill.cpp (test fill code)
  msggen.py --registry ROOT --out DIR    write DIR/msgschema_all.h (every class
                                         header) and DIR/msg_registry.{h,cpp}
                                         (any class made by name or number)
  msggen.py --layout ROOT --out FILE    write the layout table of the tests: the
                                         size of every class and array class and
                                         the offset of each field, as computed
                                         here from the schema
  msggen.py --list ROOT                  print "sNN class" for every class row
                                         (no checks; for the build set-up)

Files are written only when their content changes.
"""

import os
import re
import sys

VALUE_TYPES = {
    # type: (prefix, dictionary type, list form)
    'CInt': ('i', 'integer', False),
    'CDbl': ('d', 'double', False),
    'CBool': ('b', 'bool', False),
    'CDate': ('n', 'date', False),
    'CString': ('s', 'string', False),
    'CDblArray': ('da', 'double', True),
    'CIntArray': ('ia', 'integer', True),
}
KINDS = ('element', 'request', 'result', 'reply')
CLASS_RE = re.compile(r'^M_[A-Za-z0-9_]+$')
MEMBER_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
SUB_RE = re.compile(r'^s(\d\d)$')


class Field:
    def __init__(self, tag, member, ftype, elem, path, line):
        self.tag = tag
        self.member = member
        self.ftype = ftype          # value type name, or element class name
        self.elem = elem            # element message number, or None
        self.path = path
        self.line = line
        if ftype in VALUE_TYPES:
            self.prefix = VALUE_TYPES[ftype][0]
            self.elemclass = None
        elif ftype.endswith('_Array'):
            self.prefix = 'ma'
            self.elemclass = ftype[:-len('_Array')]
        else:
            self.prefix = 'm'
            self.elemclass = ftype
        self.base = member[len(self.prefix):] if member.startswith(self.prefix) else None
        self.kind = self.prefix


class MsgClass:
    def __init__(self, name, num, kind, sub, path, line):
        self.name = name
        self.num = num
        self.kind = kind
        self.sub = sub              # subsystem number (int)
        self.subname = 's%02d' % sub
        self.path = path
        self.line = line
        self.fields = []
        self.empty_row = False


class Schema:
    def __init__(self):
        self.classes = []           # in file order, subsystem order
        self.byname = {}
        self.bynum = {}
        self.errors = []
        self.subs = []              # subsystem names present, ascending

    def err(self, path, line, text):
        self.errors.append('%s:%d: %s' % (path, line, text))


def list_subsystems(root):
    subs = []
    if not os.path.isdir(root):
        return subs
    for d in sorted(os.listdir(root)):
        m = SUB_RE.match(d)
        if m and os.path.isfile(os.path.join(root, d, 'fields.txt')):
            subs.append(d)
    return subs


def parse_int(text):
    if not re.match(r'^-?\d+$', text):
        return None
    return int(text)


def read_file(schema, path, subname):
    subnum = int(subname[1:])
    cur = None
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
    except (OSError, UnicodeDecodeError) as e:
        schema.err(path, 0, 'cannot read: %s' % e)
        return
    for no, raw in enumerate(lines, 1):
        text = raw.strip()
        if not text or text.startswith('#'):
            continue
        cols = text.split()
        if len(cols) != 7:
            schema.err(path, no, 'expected 7 columns, found %d' % len(cols))
            continue
        snum, cname, kind, stag, member, ftype, selem = cols
        num = parse_int(snum)
        if num is None or num < 1 or num > 9999:
            schema.err(path, no, 'message number "%s" is not a number from 1 to 9999' % snum)
            continue
        if not CLASS_RE.match(cname) or cname.endswith('_Array'):
            schema.err(path, no, 'bad class name "%s"' % cname)
            continue
        if kind not in KINDS:
            schema.err(path, no, 'kind "%s" is not one of %s' % (kind, ', '.join(KINDS)))
            continue
        # one class: contiguous rows with one number and kind
        if cur is None or cur.name != cname:
            if cname in schema.byname:
                prev = schema.byname[cname]
                schema.err(path, no, 'class %s defined twice (first at %s:%d)'
                           % (cname, prev.path, prev.line))
                cur = None
                continue
            if num in schema.bynum:
                prev = schema.bynum[num]
                schema.err(path, no, 'message number %d defined twice (%s at %s:%d, %s here)'
                           % (num, prev.name, prev.path, prev.line, cname))
                cur = None
                continue
            cur = MsgClass(cname, num, kind, subnum, path, no)
            schema.classes.append(cur)
            schema.byname[cname] = cur
            schema.bynum[num] = cur
        else:
            if num != cur.num:
                schema.err(path, no, 'class %s has message number %d here, %d at line %d'
                           % (cname, num, cur.num, cur.line))
                continue
            if kind != cur.kind:
                schema.err(path, no, 'class %s has kind %s here, %s at line %d'
                           % (cname, kind, cur.kind, cur.line))
                continue
        if stag == '-':
            if member != '-' or ftype != '-' or selem != '-':
                schema.err(path, no, 'a class without fields has "-" in every column after the kind')
                continue
            if cur.fields or cur.empty_row:
                schema.err(path, no, 'class %s: a row without fields must be its only row' % cname)
                continue
            cur.empty_row = True
            continue
        if cur.empty_row:
            schema.err(path, no, 'class %s: a row without fields must be its only row' % cname)
            continue
        tag = parse_int(stag)
        if tag is None or tag < 0:
            schema.err(path, no, 'tag "%s" is not a number of 0 or more' % stag)
            continue
        if not MEMBER_RE.match(member):
            schema.err(path, no, 'bad member name "%s"' % member)
            continue
        if ftype in VALUE_TYPES:
            if selem != '-':
                schema.err(path, no, 'type %s takes "-" as element number, not "%s"' % (ftype, selem))
                continue
            elem = None
        else:
            if not CLASS_RE.match(ftype):
                schema.err(path, no, 'unknown type "%s"' % ftype)
                continue
            elem = parse_int(selem)
            if elem is None or elem < 1 or elem > 9999:
                schema.err(path, no, 'type %s needs the element message number, not "%s"' % (ftype, selem))
                continue
        fld = Field(tag, member, ftype, elem, path, no)
        # prefix must fit the type
        # the base name starts with a capital or a digit, so "dCorrCoeff" and
        # "daCorrCoeff" are told apart by their types
        if not fld.base or not (fld.base[0].isupper() or fld.base[0].isdigit()):
            schema.err(path, no, 'member %s: type %s needs the prefix "%s" followed by the base name'
                       % (member, ftype, fld.prefix))
            continue
        if cur.fields:
            last = cur.fields[-1]
            if tag <= last.tag:
                schema.err(path, no, 'class %s: tag %d does not ascend (after tag %d at line %d)'
                           % (cname, tag, last.tag, last.line))
                continue
        for other in cur.fields:
            if other.member == member:
                schema.err(path, no, 'class %s: member %s defined twice (line %d)'
                           % (cname, member, other.line))
                break
        else:
            cur.fields.append(fld)


def check_semantics(schema):
    """Cross-row checks over the whole schema."""
    tagbase = {}    # tag -> (base, field, class)
    for c in schema.classes:
        for f in c.fields:
            # one base name per tag
            prev = tagbase.get(f.tag)
            if prev is None:
                tagbase[f.tag] = (f.base, f, c)
            elif prev[0] != f.base:
                schema.err(f.path, f.line, 'tag %d is %s here but %s in %s (%s:%d): one tag, two base names'
                           % (f.tag, f.member, prev[1].member, prev[2].name, prev[1].path, prev[1].line))
            if f.elemclass is None:
                continue
            ec = schema.byname.get(f.elemclass)
            if ec is None:
                schema.err(f.path, f.line, 'element class %s is not defined' % f.elemclass)
                continue
            if ec.num != f.elem:
                schema.err(f.path, f.line, 'element class %s has message number %d, not %d'
                           % (f.elemclass, ec.num, f.elem))
            if ec.sub > c.sub:
                schema.err(f.path, f.line, 'class %s (%s) uses %s of the later subsystem %s'
                           % (c.name, c.subname, ec.name, ec.subname))
    # no class may contain itself
    state = {}

    def visit(c, stack):
        state[c.name] = 1
        for f in c.fields:
            ec = schema.byname.get(f.elemclass) if f.elemclass else None
            if ec is None:
                continue
            st = state.get(ec.name, 0)
            if st == 1:
                chain = ' -> '.join([x.name for x in stack] + [c.name, ec.name])
                schema.err(f.path, f.line, 'class %s contains itself: %s' % (ec.name, chain))
            elif st == 0:
                visit(ec, stack + [c])
        state[c.name] = 2

    for c in schema.classes:
        if state.get(c.name, 0) == 0:
            visit(c, [])


def load_schema(root, upto=None):
    schema = Schema()
    subs = list_subsystems(root)
    if upto is not None:
        subs = [s for s in subs if s <= upto]
    schema.subs = subs
    for s in subs:
        read_file(schema, os.path.join(root, s, 'fields.txt'), s)
    check_semantics(schema)
    return schema


# ---------------------------------------------------------------- output

def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return False
    except OSError:
        pass
    d = os.path.dirname(path)
    if d:
        os.makedirs(d, exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)
    return True


HEADER_NOTE = '// Generated by tools/msggen.py from %s. Do not edit.\n'


def rel_source(c):
    return '%s/fields.txt' % c.subname


def by_kind(f, sub, arr, value):
    """The form of an element field, an element list field or a value field."""
    return sub if f.kind == 'm' else arr if f.kind == 'ma' else value


def gen_header(c):
    g = c.name.upper() + '_H'
    out = []
    out.append(HEADER_NOTE % rel_source(c))
    out.append('#ifndef %s\n#define %s\n\n#include "msgframe.h"\n' % (g, g))
    incs = []
    for f in c.fields:
        if f.elemclass and f.elemclass not in incs:
            incs.append(f.elemclass)
    for e in incs:
        out.append('#include "%s.h"\n' % e)
    out.append('\n// message %d (%s)\n' % (c.num, c.kind))
    out.append('class %s : public CMsgBase {\npublic:\n' % c.name)
    for f in c.fields:
        out.append('    %s %s;\n' % (f.ftype, f.member))
    if c.fields:
        out.append('\n')
    out.append('    %s();\n' % c.name)
    out.append('    virtual ~%s();\n' % c.name)
    out.append('    virtual int Load(CMsg* msg);\n')
    out.append('    virtual CMsg* ToMsg();\n')
    out.append('    virtual void Dump(CStream* out) const;\n')
    out.append('    void Copy(%s& src);\n};\n\n' % c.name)
    out.append(ARRAY_HEADER.replace('@A@', c.name + '_Array').replace('@X@', c.name))
    return ''.join(out)


def gen_source(c):
    n = c.name
    a = n + '_Array'
    out = [HEADER_NOTE % rel_source(c), '#include "%s.h"\n\n' % n]
    # constructor, destructor
    out.append('%s::%s() : CMsgBase(%d, "%s") {}\n' % (n, n, c.num, n))
    out.append('%s::~%s() {}\n\n' % (n, n))
    # Load
    out.append('int %s::Load(CMsg* msg) {\n' % n)
    out.append('    int r = MF_LoadCheck(this, msg);\n    if (r < 0) return r;\n')
    for f in c.fields:
        call = by_kind(f, 'MF_GetSub(this, msg, %d, %s)', 'MF_GetArr(this, msg, %d, %s)',
                       'MF_Get(this, msg, %d, &%s)') % (f.tag, f.member)
        out.append('    if ((r = %s) < 0) return r;\n' % call)
    out.append('    return 0;\n}\n\n')
    # ToMsg
    out.append('CMsg* %s::ToMsg() {\n' % n)
    if not c.fields:
        out.append('    return MF_NewMsg(this);\n}\n\n')
    else:
        # the owner deletes the half-built message on a failure or a throw
        out.append('    MF_MsgOwner msg(this);\n    if (msg == 0) return 0;\n')
        for f in c.fields:
            call = by_kind(f, 'MF_SetSub', 'MF_SetArr', 'MF_Set')
            out.append('    if (%s(this, msg, %d, %s) < 0) return 0;\n' % (call, f.tag, f.member))
        out.append('    return msg.Release();\n}\n\n')
    # Dump
    out.append('void %s::Dump(CStream* out) const {\n' % n)
    out.append('    CString line;\n    MF_DumpHead(out, line, this);\n')
    for f in c.fields:
        if f.kind in ('m', 'ma'):
            out.append('    MF_DumpSub(out, line, "%s", %s);\n' % (f.member, f.member))
        else:
            out.append('    MF_Dump(out, line, "%s", %s);\n' % (f.member, f.member))
    out.append('    MF_DumpEnd(out, line);\n}\n\n')
    # Copy
    out.append('void %s::Copy(%s& src) {\n' % (n, n))
    if c.fields:
        out.append('    if (&src == this) return;\n')
    for f in c.fields:
        if f.kind in ('m', 'ma'):
            out.append('    %s.Copy(src.%s);\n' % (f.member, f.member))
        elif f.kind == 'n':
            out.append('    MF_Copy(%s, src.%s);\n' % (f.member, f.member))
        else:
            out.append('    %s = src.%s;\n' % (f.member, f.member))
    out.append('}\n\n')
    # array class
    out.append(ARRAY_TEMPLATE.replace('@A@', a).replace('@X@', n))
    return ''.join(out)


# The array class: CMsgBase_Array and its three fields, nothing else; each
# operation forwards to the frame with the element's type record.
ARRAY_HEADER = '''\
class @A@ : public CMsgBase_Array {
public:
    int m_iCapacity;
    int m_iCount;
    @X@** m_ppItems;

    @A@();
    virtual ~@A@();
    virtual void RemoveAll();
    virtual int Load(CMsgArray* list);
    virtual CMsg* ToMsg(int index);
    virtual int SetSize(int size);
    virtual int Grow();
    virtual int GetSize() const;
    virtual @X@* GetAt(int index) const;
    virtual @X@* operator[](int index) const;
    virtual void Dump(CStream* out) const;
    void Copy(@A@& src);
};

#endif
'''

ARRAY_TEMPLATE = '''\
static CMsgBase* New_@X@() { return new @X@; }
static void Copy_@X@(CMsgBase* d, CMsgBase* s) { static_cast<@X@*>(d)->Copy(*static_cast<@X@*>(s)); }
static const MF_ItemType s_@X@_Item = {"@A@", New_@X@, Copy_@X@};
@A@::@A@() : m_iCapacity(0), m_iCount(0), m_ppItems(0) {}
@A@::~@A@() { RemoveAll(); }
void @A@::RemoveAll() { MF_ArrRemoveAll(MF_SlotsOf(m_iCapacity)); }
int @A@::Load(CMsgArray* list) { return MF_ArrLoad(this, MF_SlotsOf(m_iCapacity), list); }
CMsg* @A@::ToMsg(int index) { return MF_ArrToMsg(MF_SlotsOf(m_iCapacity), index); }
int @A@::SetSize(int size) { return MF_ArrSetSize(this, MF_SlotsOf(m_iCapacity), &s_@X@_Item, size); }
int @A@::Grow() { return MF_ArrGrow(this, MF_SlotsOf(m_iCapacity), &s_@X@_Item); }
int @A@::GetSize() const { return m_iCount; }
@X@* @A@::GetAt(int index) const { return index >= 0 && index < m_iCount ? m_ppItems[index] : 0; }
@X@* @A@::operator[](int index) const { if (index < 0 || index >= m_iCount) MF_ThrowIndex("@A@", index, m_iCount); return m_ppItems[index]; }
void @A@::Dump(CStream* out) const { MF_ArrDump(MF_SlotsOf(m_iCapacity), &s_@X@_Item, out); }
void @A@::Copy(@A@& src) { MF_ArrCopy(this, MF_SlotsOf(m_iCapacity), &s_@X@_Item, src); }
'''


def gen_subsystem(schema, sub, outdir):
    d = os.path.join(outdir, sub)
    os.makedirs(d, exist_ok=True)
    classes = [c for c in schema.classes if c.subname == sub]
    wanted = set()
    unity = [HEADER_NOTE % ('%s/fields.txt' % sub)]
    for c in classes:
        write_if_changed(os.path.join(d, c.name + '.h'), gen_header(c))
        write_if_changed(os.path.join(d, c.name + '.cpp'), gen_source(c))
        wanted.add(c.name + '.h')
        wanted.add(c.name + '.cpp')
        unity.append('#include "%s.cpp"\n' % c.name)
    write_if_changed(os.path.join(d, '%s_all.cpp' % sub), ''.join(unity))
    wanted.add('%s_all.cpp' % sub)
    # classes removed from the schema leave no stale files behind
    for fn in os.listdir(d):
        if (fn.endswith('.h') or fn.endswith('.cpp')) and fn.startswith('M_') and fn not in wanted:
            os.remove(os.path.join(d, fn))


def xml_attr(s):
    return (s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
            .replace('"', '&quot;'))


def gen_dictionary(schema):
    out = ['<?xml version="1.0" encoding="ISO-8859-1"?>\n',
           '<!-- Generated by tools/msggen.py from the message schema. -->\n',
           '<msg_dictionary>\n']
    for c in sorted(schema.classes, key=lambda x: x.num):
        out.append('  <msg no="%d" name="%s" ver="1">\n' % (c.num, xml_attr(c.name[2:])))
        for f in c.fields:
            if f.ftype in VALUE_TYPES:
                t = VALUE_TYPES[f.ftype][1]
                arr = VALUE_TYPES[f.ftype][2]
            else:
                t = 'm%d' % f.elem
                arr = f.kind == 'ma'
            out.append('    <tag no="%d" name="%s" type="%s" array="%s"/>\n'
                       % (f.tag, xml_attr(f.member), t, 'Y' if arr else 'N'))
        out.append('  </msg>\n')
    out.append('</msg_dictionary>\n')
    return ''.join(out)


# ---------------------------------------------------------------- test code

def gen_test_fill(schema, sub):
    classes = [c for c in schema.classes if c.subname == sub]
    out = [HEADER_NOTE % ('%s/fields.txt' % sub), '#include "fill.h"\n']
    for c in classes:
        out.append('#include "%s.h"\n' % c.name)
    out.append('\n')
    # declarations of the fill functions of elements from other subsystems
    ext = []
    for c in classes:
        for f in c.fields:
            if f.elemclass:
                ec = schema.byname[f.elemclass]
                if ec.subname != sub and ec.name not in ext:
                    ext.append(ec.name)
    for e in ext:
        out.append('bool Fill_%s(%s& o, int d);\n' % (e, e))
        out.append('bool Fill_%s_Array(%s_Array& o, int d);\n' % (e, e))
    for c in classes:
        out.append('bool Fill_%s(%s& o, int d);\n' % (c.name, c.name))
        out.append('bool Fill_%s_Array(%s_Array& o, int d);\n' % (c.name, c.name))
    out.append('\n')
    for c in classes:
        n = c.name
        out.append('bool Fill_%s(%s& o, int d) {\n    bool r = false;\n' % (n, n))
        if not any(f.kind in ('m', 'ma') for f in c.fields):
            out.append('    (void)d;\n')
        for f in c.fields:
            if f.elemclass:
                fill = by_kind(f, 'Fill_%s', 'Fill_%s_Array', None) % f.elemclass
                out.append('    if (d > 0) r |= %s(o.%s, d - 1);\n' % (fill, f.member))
            else:
                out.append('    r |= FT_Fill(&o.%s, %d);\n' % (f.member, f.tag))
        out.append('    return r;\n}\n\n')
        out.append('bool Fill_%s_Array(%s_Array& o, int d) {\n' % (n, n))
        out.append('    if (o.SetSize(2) != 2) return false;\n')
        out.append('    if (Fill_%s(*o.GetAt(0), d) & Fill_%s(*o.GetAt(1), d)) return true;\n' % (n, n))
        out.append('    o.SetSize(0);\n    return false;\n}\n\n')
        out.append('static CMsgBase* New_%s() { return new %s; }\n' % (n, n))
        out.append('static bool FillV_%s(CMsgBase* o, int d) { return Fill_%s(*static_cast<%s*>(o), d); }\n'
                   % (n, n, n))
        out.append('static void CopyV_%s(CMsgBase* o, CMsgBase* s) { static_cast<%s*>(o)->Copy(*static_cast<%s*>(s)); }\n\n'
                   % (n, n, n))
    out.append('static const FT_Class s_aClasses[] = {\n')
    for c in classes:
        out.append('    {"%s", %d, "%s", New_%s, FillV_%s, CopyV_%s},\n'
                   % (c.name, c.num, c.kind, c.name, c.name, c.name))
    out.append('    {0, 0, 0, 0, 0, 0}\n};\n\n')
    out.append('const FT_Class* FT_Classes_%s() {\n    return s_aClasses;\n}\n' % sub)
    return ''.join(out)


# ---------------------------------------------------------------- layout

# (size, alignment) on LP64 of the value types, as their own classes lay them
# out: CInt {int, bool}, CDbl {double, bool}, CBool {bool, bool}, CDate
# {char[9], bool}, CString {char*, int, int}, CDblArray and CIntArray
# {pointer, int, int}.
POINTER = (8, 8)
VALUE_LAYOUT = {
    'CInt': (8, 4),
    'CDbl': (16, 8),
    'CBool': (2, 1),
    'CDate': (10, 1),
    'CString': (16, 8),
    'CDblArray': (16, 8),
    'CIntArray': (16, 8),
}
# The members of the two base classes after their virtual table pointer.
MSGBASE_MEMBERS = [('m_iMsgNum', (4, 4)), ('m_sMsgName', VALUE_LAYOUT['CString']),
                   ('m_sErrText', VALUE_LAYOUT['CString'])]
ARRAYBASE_MEMBERS = [('m_sMsgName', VALUE_LAYOUT['CString']), ('m_sErrText', VALUE_LAYOUT['CString'])]
ARRAY_MEMBERS = [('m_iCapacity', (4, 4)), ('m_iCount', (4, 4)), ('m_ppItems', POINTER)]


def align_up(n, a):
    return (n + a - 1) // a * a


class Layout:
    """Offsets of a class's own members, its size, alignment and data size
    (the end of its last member, where a derived class's members may start)."""

    def __init__(self, members, base=None):
        if base is None:
            end, align = POINTER[0], POINTER[1]     # the virtual table pointer
        else:
            end, align = base.dsize, base.align
        self.offsets = []
        for name, (size, al) in members:
            off = align_up(end, al)
            self.offsets.append((name, off))
            end = off + size
            align = max(align, al)
        self.dsize = end
        self.align = align
        self.size = align_up(end, align)


MSGBASE_LAYOUT = Layout(MSGBASE_MEMBERS)
ARRAYBASE_LAYOUT = Layout(ARRAYBASE_MEMBERS)
ARRAY_LAYOUT = Layout(ARRAY_MEMBERS, ARRAYBASE_LAYOUT)


def class_layouts(schema):
    """The layout of every class, its members in tag order after CMsgBase."""
    done = {}

    def layout(c):
        if c.name not in done:
            members = []
            for f in c.fields:
                if f.kind == 'ma':
                    t = (ARRAY_LAYOUT.size, ARRAY_LAYOUT.align)
                elif f.kind == 'm':
                    e = layout(schema.byname[f.elemclass])
                    t = (e.size, e.align)
                else:
                    t = VALUE_LAYOUT[f.ftype]
                members.append((f.member, t))
            done[c.name] = Layout(members, MSGBASE_LAYOUT)
        return done[c.name]

    for c in schema.classes:
        layout(c)
    return done


def gen_layout(schema):
    rows = []

    def row(cls, what, actual, expected):
        rows.append('    {"%s", "%s", %s, %d},\n' % (cls, what, actual, expected))

    def klass(cls, lay):
        row(cls, 'sizeof', 'sizeof(%s)' % cls, lay.size)
        for name, off in lay.offsets:
            row(cls, name, 'offsetof(%s, %s)' % (cls, name), off)

    for t, (size, align) in VALUE_LAYOUT.items():
        row(t, 'sizeof', 'sizeof(%s)' % t, size)
        row(t, 'alignof', 'alignof(%s)' % t, align)
    row('void*', 'sizeof', 'sizeof(void*)', POINTER[0])
    klass('CMsgBase', MSGBASE_LAYOUT)
    klass('CMsgBase_Array', ARRAYBASE_LAYOUT)
    layouts = class_layouts(schema)
    for c in schema.classes:
        klass(c.name, layouts[c.name])
        klass(c.name + '_Array', ARRAY_LAYOUT)
    out = ['// Generated by tools/msggen.py from the message schema. Do not edit.\n',
           '#include <stddef.h>\n\n#include "layout.h"\n']
    out += ['#include "%s.h"\n' % c.name for c in schema.classes]
    out.append('\n#pragma GCC diagnostic ignored "-Winvalid-offsetof"\n\n')
    out.append('static const LT_Row s_aRows[] = {\n')
    out += rows
    out.append('    {0, 0, 0, 0}\n};\n\nconst LT_Row* LT_Rows() { return s_aRows; }\n')
    return ''.join(out)


REGISTRY_HEADER = '''\
// Generated by tools/msggen.py from the message schema. Do not edit.
#ifndef MSG_REGISTRY_H
#define MSG_REGISTRY_H

#include "msgframe.h"

// One generated class: name, message number, kind and its makers.
struct MR_Class {
    const char* name;
    int num;
    const char* kind;
    CMsgBase* (*make)();
    CMsgBase_Array* (*makeArray)();
};

// Every class in schema order, ending with a null name.
const MR_Class* MR_Classes();
// The class of a name or a message number, or null.
const MR_Class* MR_Find(const char* name);
const MR_Class* MR_Find(int num);
// A new default object or array of the class; null for an unknown class.
CMsgBase* MR_New(const char* name);
CMsgBase* MR_New(int num);
CMsgBase_Array* MR_NewArray(const char* name);

#endif
'''

REGISTRY_SOURCE_TAIL = '''
const MR_Class* MR_Classes() { return s_aClasses; }

const MR_Class* MR_Find(const char* name) {
    for (const MR_Class* c = s_aClasses; name != 0 && c->name != 0; c++)
        if (strcmp(c->name, name) == 0) return c;
    return 0;
}

const MR_Class* MR_Find(int num) {
    for (const MR_Class* c = s_aClasses; c->name != 0; c++)
        if (c->num == num) return c;
    return 0;
}

CMsgBase* MR_New(const char* name) {
    const MR_Class* c = MR_Find(name);
    return c != 0 ? c->make() : 0;
}

CMsgBase* MR_New(int num) {
    const MR_Class* c = MR_Find(num);
    return c != 0 ? c->make() : 0;
}

CMsgBase_Array* MR_NewArray(const char* name) {
    const MR_Class* c = MR_Find(name);
    return c != 0 ? c->makeArray() : 0;
}
'''


def gen_registry(schema, outdir):
    note = '// Generated by tools/msggen.py from the message schema. Do not edit.\n'
    allh = [note, '#ifndef MSGSCHEMA_ALL_H\n#define MSGSCHEMA_ALL_H\n\n']
    allh += ['#include "%s.h"\n' % c.name for c in schema.classes]
    allh.append('\n#endif\n')
    src = [note, '#include "msg_registry.h"\n\n#include <string.h>\n\n#include "msgschema_all.h"\n\n',
           '#define MR_CLASS(C, NUM, KIND) \\\n',
           '    {#C, NUM, KIND, []() -> CMsgBase* { return new C; }, []() -> CMsgBase_Array* { return new C##_Array; }}\n\n',
           'static const MR_Class s_aClasses[] = {\n']
    src += ['    MR_CLASS(%s, %d, "%s"),\n' % (c.name, c.num, c.kind) for c in schema.classes]
    src.append('    {0, 0, 0, 0, 0}\n};\n')
    src.append(REGISTRY_SOURCE_TAIL)
    write_if_changed(os.path.join(outdir, 'msgschema_all.h'), ''.join(allh))
    write_if_changed(os.path.join(outdir, 'msg_registry.h'), REGISTRY_HEADER)
    write_if_changed(os.path.join(outdir, 'msg_registry.cpp'), ''.join(src))


# ---------------------------------------------------------------- main

def list_classes(root):
    for sub in list_subsystems(root):
        seen = set()
        with open(os.path.join(root, sub, 'fields.txt'), encoding='utf-8', errors='replace') as f:
            for raw in f:
                cols = raw.split()
                if len(cols) < 2 or cols[0].startswith('#'):
                    continue
                name = cols[1]
                if CLASS_RE.match(name) and name not in seen:
                    seen.add(name)
                    print('%s %s' % (sub, name))
    return 0


def usage():
    sys.stderr.write(__doc__)
    return 2


def main(argv):
    args = {}
    mode = None
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ('--check', '--gen', '--dic', '--tests', '--registry', '--layout', '--list'):
            if i + 1 >= len(argv):
                return usage()
            mode = a
            args['root'] = argv[i + 1]
            i += 2
        elif a in ('--sub', '--out'):
            if i + 1 >= len(argv):
                return usage()
            args[a[2:]] = argv[i + 1]
            i += 2
        else:
            return usage()
    if mode is None:
        return usage()
    root = args['root']
    if mode == '--list':
        return list_classes(root)
    upto = None
    if mode in ('--gen', '--tests'):
        if 'sub' not in args or 'out' not in args or not SUB_RE.match(args['sub']):
            return usage()
        upto = args['sub']
        if not os.path.isfile(os.path.join(root, upto, 'fields.txt')):
            sys.stderr.write('%s: no such subsystem file\n' % os.path.join(root, upto, 'fields.txt'))
            return 1
    elif mode != '--check' and 'out' not in args:
        return usage()
    if not os.path.isdir(root):
        sys.stderr.write('%s: no such directory\n' % root)
        return 1
    schema = load_schema(root, upto)
    if schema.errors:
        for e in schema.errors:
            sys.stderr.write(e + '\n')
        sys.stderr.write('%d problem(s) in the message schema\n' % len(schema.errors))
        return 1
    if mode == '--check':
        nf = sum(len(c.fields) for c in schema.classes)
        print('%d subsystem(s), %d classes, %d fields: ok' % (len(schema.subs), len(schema.classes), nf))
    elif mode == '--gen':
        gen_subsystem(schema, args['sub'], args['out'])
    elif mode == '--dic':
        write_if_changed(args['out'], gen_dictionary(schema))
    elif mode == '--registry':
        gen_registry(schema, args['out'])
    elif mode == '--layout':
        write_if_changed(args['out'], gen_layout(schema))
    elif mode == '--tests':
        write_if_changed(os.path.join(args['out'], '%s_fill.cpp' % args['sub']),
                         gen_test_fill(schema, args['sub']))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
