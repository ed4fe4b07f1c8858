#!/usr/bin/perl
# Prints every entry of an NTX index file as an independent reader (Perl's XBase::Index)
# sees it: one line per entry, the key and the record number separated by a tab, in the
# order the reader walks the index. Then "count=N", the number of entries, and
# "expr=TEXT", the key expression as the header holds it.
use strict;
use warnings;
use XBase::Index;

my ($file, $type) = @ARGV;
my $index = XBase::Index->new($file, type => 'ntx', ($type ? (key_type => $type) : ()))
  or die "cannot open $file: " . XBase::Index->errstr . "\n";
$index->prepare_select or die "cannot read $file\n";
my $count = 0;
while (my ($key, $recno) = $index->fetch) {
  print "$key\t$recno\n";
  $count++;
}
print "count=$count\n";

open(my $fh, '<:raw', $file) or die "cannot open $file\n";
seek($fh, 22, 0);
read($fh, my $expr, 256);
close($fh);
$expr =~ s/\0.*//s;
print "expr=$expr\n";
