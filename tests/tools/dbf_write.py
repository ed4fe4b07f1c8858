"""Writes a dBASE III table with a memo field using python-dbf, another program's writer.

Usage: dbf_write.py PATH. The table has NAME C(10), QTY N(6,2), BORN D, OK L, NOTES M and
three records; the second is marked deleted and the third has a memo longer than one
512-byte block.
"""
import datetime
import sys

import dbf


def main():
    table = dbf.Table(sys.argv[1], "NAME C(10); QTY N(6,2); BORN D; OK L; NOTES M", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("ALPHA", 1.5, datetime.date(1991, 3, 15), True, "first memo"))
    table.append(("BETA", -2.25, None, False, ""))
    table.append(("GAMMA", 0, datetime.date(2000, 1, 1), None, "x" * 700 + "END"))
    dbf.delete(table[1])
    table.close()


if __name__ == "__main__":
    main()
