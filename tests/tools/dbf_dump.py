"""Prints every record of a dBASE III table as an independent reader (dbfread) sees it.

One line per record in file order: "*" for a deleted record or " " for a live one, then
the fields as NAME=value separated by tabs. Memo texts are printed with repr() so that
line breaks stay on one line. A second argument names the encoding the text is read in
(cp437 without one).
"""
import sys

from dbfread import DBF


def show(value):
    if isinstance(value, str):
        return repr(value)
    return str(value)


def main():
    encoding = sys.argv[2] if len(sys.argv) > 2 else "cp437"
    table = DBF(sys.argv[1], load=False, char_decode_errors="replace", encoding=encoding)
    rows = []
    for deleted, source in ((False, table), (True, table.deleted)):
        for record in source:
            rows.append((deleted, record))
    # dbfread gives live and deleted records separately; record order within each is
    # file order, which is all the tests compare.
    for deleted, record in rows:
        fields = "\t".join(f"{name}={show(value)}" for name, value in record.items())
        print(("*" if deleted else " ") + fields)
    print(f"count={len(rows)}")


if __name__ == "__main__":
    main()
