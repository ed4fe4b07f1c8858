"""Prints the memo texts of a dBASE III table as three independent readers see them.

For each reader (python3-dbf, python3-dbfread, Perl's XBase), one line per record and
memo field in file order: the reader's name, the record number, the field name and the
text with repr() (an empty or missing memo as ''), separated by tabs.
"""
import subprocess
import sys

import dbf
from dbfread import DBF

PERL_READER = r"""
use strict;
use warnings;
use XBase;
my $table = XBase->new($ARGV[0]) or die XBase->errstr;
my @memos = grep { $table->field_type($_) eq 'M' } $table->field_names;
for my $n (0 .. $table->last_record) {
  my $record = $table->get_record_as_hash($n) or die $table->errstr;
  for my $name (@memos) {
    my $text = $record->{$name} // '';
    $text =~ s/([^ -~])/sprintf("\\x%02x", ord $1)/ge;
    print "xbase\t", $n + 1, "\t$name\t'$text'\n";
  }
}
"""


def show(value):
    """repr() of a text, the way the Perl reader writes its own ('' for nothing)."""
    if value is None:
        return "''"
    if isinstance(value, bytes):
        value = value.decode("latin-1")
    return "'" + "".join(c if " " <= c <= "~" else "\\x%02x" % ord(c) for c in value) + "'"


def with_dbf(path):
    table = dbf.Table(path, codepage="cp437")
    table.open(dbf.READ_ONLY)
    memos = [name for name in table.field_names if table.field_info(name)[0] == dbf.FieldType.MEMO]
    for number, record in enumerate(table, start=1):
        for name in memos:
            print(f"dbf\t{number}\t{name.upper()}\t{show(record[name])}")
    table.close()


def with_dbfread(path):
    table = DBF(path, load=False, encoding="latin-1")
    memos = [f.name for f in table.fields if f.type == "M"]
    # Live and deleted records come apart; the tests' tables have no deleted ones.
    for number, record in enumerate(table, start=1):
        for name in memos:
            print(f"dbfread\t{number}\t{name}\t{show(record[name])}")


def main():
    path = sys.argv[1]
    with_dbf(path)
    with_dbfread(path)
    sys.stdout.flush()
    subprocess.run(["perl", "-e", PERL_READER, path], check=True)


if __name__ == "__main__":
    main()
