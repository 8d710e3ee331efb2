#!/usr/bin/perl
# The LV2 wrapper of JUCE 7.0.5 writes the scale points of a choice parameter as
# normalised values (0, 1/3, 2/3, 1) while its range is the plain one (0 to 3):
# a host offering the list would set PODCAST for PROMO. Rewrites them in the
# range's units, in place, once per build of the bundle's dsp.ttl.
#   fix_lv2_scale_points.pl DSP.TTL
use strict;
use warnings;

my $path = shift or die "usage: fix_lv2_scale_points.pl DSP.TTL\n";
open (my $in, '<', $path) or die "fix_lv2_scale_points.pl: cannot read $path: $!\n";
my $text = do { local $/; <$in> };
close $in;

my $number = qr/-?[0-9.]+(?:e[-+]?[0-9]+)?/;
my @blocks = split /(?<=\n\n)/, $text;
for my $block (@blocks) {
    next unless $block =~ /a lv2:Parameter/ && $block =~ /lv2:scalePoint/;
    my ($low) = $block =~ /lv2:minimum ($number)/;
    my ($high) = $block =~ /lv2:maximum ($number)/;
    next unless defined $low && defined $high && $high - $low > 1;
    my @values = $block =~ /rdf:value ($number)/g;
    # Already in the range's units: a later run finds whole numbers above 1.
    next if grep { $_ > 1 } @values;
    $block =~ s{rdf:value ($number)}{sprintf ("rdf:value %d", int ($low + $1 * ($high - $low) + 0.5))}ge;
}

open (my $out, '>', "$path.tmp") or die "fix_lv2_scale_points.pl: cannot write $path.tmp: $!\n";
print $out join ('', @blocks);
close $out or die "fix_lv2_scale_points.pl: cannot write $path.tmp: $!\n";
rename "$path.tmp", $path or die "fix_lv2_scale_points.pl: cannot replace $path: $!\n";
