#!/usr/bin/env bash
# lilv's checks of the built LV2 bundle: lv2ls finds it by URI, lv2info reads
# it without error and sees its latency and the published parameters.
set -euo pipefail
dir="$(cd "$1" && pwd)"; uri="$2"
export LV2_PATH="$dir"
lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri"; lv2ls; exit 1; }
info="$(lv2info "$uri" 2>&1)"
echo "$info" | grep -q 'Name:[[:space:]]*Marlo' || { echo "no name"; echo "$info"; exit 1; }
echo "$info" | grep -q 'Author Email:[[:space:]]*mailto:[^/[:space:]]*@' || { echo "the author's e-mail is no mailto: address"; echo "$info"; exit 1; }
echo "$info" | grep -q 'Has latency:[[:space:]]*yes' || { echo "no latency"; echo "$info"; exit 1; }
if echo "$info" | grep -qi 'error'; then echo "lv2info reported an error"; echo "$info"; exit 1; fi
ttl="$dir/Marlo.lv2/dsp.ttl"
count=$(grep -c 'a lv2:Parameter' "$ttl" || true)
[ "$count" -eq 37 ] || { echo "dsp.ttl declares $count parameters, expected 37"; exit 1; }
for label in '"Active"' '"De-Ess Listen S"' '"Mono Check"' '"True-Peak Ceiling"'; do
  grep -q "rdfs:label $label" "$ttl" || { echo "no parameter labelled $label"; exit 1; }
done
# Hosts that offer a choice as a list set the value of the chosen scale point: in
# the parameter's own range, one per choice.
points() { awk -v p="plug:$1" '$0 == p {f=1} f && /rdfs:label "/ {split($0, q, "\""); l=q[2]} f && /rdf:value/ {print l "=" $2} f && /\] \.$/ {exit}' "$ttl" | tr '\n' ' '; }
[ "$(points levelMode)" = "ACX=0 PODCAST=1 COMMERCIAL=2 PROMO=3 " ] || { echo "levelMode's scale points: $(points levelMode)"; exit 1; }
[ "$(points limiterSpeed)" = "AUTO=0 FAST=1 SMOOTH=2 " ] || { echo "limiterSpeed's scale points: $(points limiterSpeed)"; exit 1; }
[ "$(points monoCheck)" = "Off=0 On=1 " ] || { echo "monoCheck's scale points: $(points monoCheck)"; exit 1; }
# Hosts that keep the bundle's order see the parameters in table order.
order=$(awk '/patch:writable/{f=1;next} f&&/plug:/{line=$0; gsub(/[ \t,;.]/,""); print; if (line ~ /;[ \t]*$/) exit}' "$ttl" | tr '\n' ' ')
expected="plug:masterActive plug:declickOn plug:declickSens plug:declickReduce plug:declickHf plug:declickListen plug:denoiseOn plug:denoiseDepth plug:eqOn plug:eqClean plug:eqDeMud plug:eqPresence plug:eqAir plug:eqHpfHz plug:eqDeMudDb plug:eqPresenceDb plug:eqAirDb plug:auto plug:levelMode plug:targetRms plug:compDensity plug:compAttack plug:compRelease plug:gateOn plug:gateThreshold plug:gateRange plug:gateRelease plug:deessOn plug:deessFreq plug:deessAmount plug:deessWidth plug:deessListen plug:outputOn plug:ceiling plug:limiterSpeed plug:outputTrim plug:monoCheck "
[ "$order" = "$expected" ] || { echo "parameter order in dsp.ttl: $order"; exit 1; }
echo "lilv sees $uri with latency and 37 parameters"
