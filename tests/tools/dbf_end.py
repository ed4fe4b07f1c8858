"""Prints how a dBASE III table ends, as a reader in another process sees it while a
station may still have it open.

One line: the header's record count, the number of whole records the file holds after
the header, the byte after the last of them ("none" when the file ends there), how many
bytes follow the last record, and the records dbfread reads (up to the end-of-file mark)
as the NAME field of each, joined by ",".
"""
import struct
import sys

from dbfread import DBF


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len = struct.unpack("<IHH", data[4:12])
    records = (len(data) - header_len) // record_len
    end = header_len + records * record_len
    after = str(data[end]) if end < len(data) else "none"
    table = DBF(path, load=False, encoding="cp437", char_decode_errors="replace")
    names = [r["NAME"] for r in table] + [r["NAME"] for r in table.deleted]
    print(f"header={count} records={records} after_last={after} tail={len(data) - end} "
          f"dbfread={','.join(names)}")


if __name__ == "__main__":
    main()
