#!/usr/bin/env python3
"""The generator's refusals: each broken schema gives exit 1 and file:line."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MSGGEN = sys.argv[1] if len(sys.argv) > 1 else 'tools/msggen.py'
SCHEMA = sys.argv[2] if len(sys.argv) > 2 else 'schema'

GOOD_S03 = """\
# msgno class kind tag member type elem
2143 M_Tiv element 198 nDate CDate -
2143 M_Tiv element 775 sDateType CString -
2136 M_Vol element 636 dVol CDbl -
2136 M_Vol element 642 daCorrCoeff CDblArray -
2136 M_Vol element 695 mTivMatur M_Tiv 2143
2136 M_Vol element 696 maTivList M_Tiv_Array 2143
10 M_SysReject reply 6 iSysCode CInt -
11 M_Empty element - - - -
"""
GOOD_S04 = """\
3000 M_Later element 642 dCorrCoeff CDbl -
3000 M_Later element 695 mTivMatur M_Tiv 2143
"""


class Refusals(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, sub, text):
        os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        with open(os.path.join(self.root, sub, 'fields.txt'), 'w') as f:
            f.write(text)

    def check(self):
        p = subprocess.run([sys.executable, MSGGEN, '--check', self.root],
                           capture_output=True, text=True)
        return p.returncode, p.stderr

    def refuse(self, s03, s04, where, words):
        self.write('s03', s03)
        self.write('s04', s04)
        rc, err = self.check()
        self.assertEqual(1, rc, err)
        self.assertIn(os.path.join(self.root, where), err)
        for w in words:
            self.assertIn(w, err)

    def test_good(self):
        self.write('s03', GOOD_S03)
        self.write('s04', GOOD_S04)
        rc, err = self.check()
        self.assertEqual(0, rc, err)

    def test_refusals(self):
        cases = [
            ('tags not ascending', GOOD_S03.replace('775 sDateType', '100 sDateType'), GOOD_S04,
             's03/fields.txt:3:', ['does not ascend']),
            ('class twice', GOOD_S03, GOOD_S04 + '3001 M_Tiv element 1 iX CInt -\n',
             's04/fields.txt:3:', ['M_Tiv defined twice']),
            ('class rows apart', GOOD_S03 + '2143 M_Tiv element 999 sMore CString -\n', GOOD_S04,
             's03/fields.txt:10:', ['M_Tiv defined twice']),
            ('number twice', GOOD_S03, GOOD_S04 + '2136 M_Other element 1 iX CInt -\n',
             's04/fields.txt:3:', ['message number 2136 defined twice']),
            ('element undefined', GOOD_S03, GOOD_S04 + '3001 M_X element 5 mNone M_None 4000\n',
             's04/fields.txt:3:', ['M_None is not defined']),
            ('element number', GOOD_S03, GOOD_S04.replace('M_Tiv 2143', 'M_Tiv 2144'),
             's04/fields.txt:2:', ['M_Tiv has message number 2143, not 2144']),
            ('two base names', GOOD_S03, GOOD_S04.replace('dCorrCoeff', 'dCorrCoef'),
             's04/fields.txt:1:', ['tag 642', 'two base names']),
            ('prefix d for a list', GOOD_S03.replace('daCorrCoeff', 'dCorrCoeff'), GOOD_S04,
             's03/fields.txt:5:', ['prefix "da"']),
            ('prefix m for a list', GOOD_S03.replace('maTivList', 'mTivList'), GOOD_S04,
             's03/fields.txt:7:', ['prefix "ma"']),
            ('prefix s for an int', GOOD_S03.replace('iSysCode', 'sSysCode'), GOOD_S04,
             's03/fields.txt:8:', ['prefix "i"']),
            ('later subsystem', GOOD_S03 + '12 M_Uses element 1 mLater M_Later 3000\n', GOOD_S04,
             's03/fields.txt:10:', ['later subsystem s04']),
            ('bad type', GOOD_S03.replace('CString', 'CStr'), GOOD_S04,
             's03/fields.txt:3:', ['unknown type']),
            ('columns', GOOD_S03 + '12 M_Short element 1 iX CInt\n', GOOD_S04,
             's03/fields.txt:10:', ['7 columns']),
            ('contains itself', GOOD_S03 + '13 M_A element 1 mB M_B 14\n14 M_B element 2 maA M_A_Array 13\n',
             GOOD_S04, 's03/fields.txt:', ['contains itself']),
        ]
        for name, s03, s04, where, words in cases:
            with self.subTest(name):
                self.refuse(s03, s04, where, words)

    def test_generation_is_incremental(self):
        self.write('s03', GOOD_S03)
        self.write('s04', GOOD_S04)
        out = os.path.join(self.root, 'out')
        for sub in ('s03', 's04'):
            subprocess.run([sys.executable, MSGGEN, '--gen', self.root, '--sub', sub, '--out', out], check=True)
        names = ['M_Tiv.h', 'M_Tiv.cpp', 'M_Vol.h', 'M_Vol.cpp']
        paths = [os.path.join(out, 's03', n) for n in names]
        for p in paths:
            os.utime(p, (1, 1))
        # a new tag number changes the class's source only, not its header
        self.write('s03', GOOD_S03.replace('775 sDateType', '776 sDateType'))
        subprocess.run([sys.executable, MSGGEN, '--gen', self.root, '--sub', 's03', '--out', out], check=True)
        changed = [n for n, p in zip(names, paths) if os.stat(p).st_mtime != 1]
        self.assertEqual(['M_Tiv.cpp'], changed)

    def test_repository_schema(self):
        p = subprocess.run([sys.executable, MSGGEN, '--check', SCHEMA], capture_output=True, text=True)
        self.assertEqual(0, p.returncode, p.stderr)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1], verbosity=1)
