"""Writes the stock table of the utilities' end-to-end tests with python-dbf, another
program's writer.

Usage: dbf_stock.py PATH COUNT. Fields NAME C(20), QTY N(6,2), WHEN D, NOTES M; record i
(from 1) holds NAME "ITEM i", QTY (i % 20) + 0.5 (so 1 in 2 above 10), WHEN 1 January 2020
plus i % 28 days and NOTES "memo i" (every 50th a memo longer than one block, every 9th
none); every 7th record is marked deleted.
"""
import datetime
import sys

import dbf


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    table = dbf.Table(path, "NAME C(20); QTY N(6,2); WHEN D; NOTES M", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for i in range(1, count + 1):
        memo = "" if i % 9 == 0 else ("long " * 150 + str(i) if i % 50 == 0 else "memo %d" % i)
        table.append(("ITEM %d" % i, (i % 20) + 0.5, datetime.date(2020, 1, 1) + datetime.timedelta(days=i % 28), memo))
    for i in range(7, count + 1, 7):
        dbf.delete(table[i - 1])
    table.close()


if __name__ == "__main__":
    main()
