#!/usr/bin/env bash
# Checks the shipping 32-bit DLL as a file, since no 32-bit program can run
# here: PE32 DLL for i386, exactly the sixteen undecorated exports, the
# argument bytes each export removes on return (stdcall), and imports from
# system libraries only.
set -euo pipefail
dll=$1
objdump=i686-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$($objdump -f "$dll" 2>&1) || { echo "FAIL: $dll is not a 32-bit PE file: $headers"; exit 1; }
grep -q 'file format pei-i386' <<<"$headers" || fail "not a PE32 i386 file"
flags=$($objdump -p "$dll" | awk '/^Characteristics/ {getline; while ($0 ~ /^\t/) {print; getline}}')
grep -q 'DLL' <<<"$flags" || fail "not marked as a DLL"

declare -A expected=(
  [Load]=0 [Dispose]=0 [GetPluginVersion]=0 [SetVehicleSpec]=20 [Initialize]=4
  [Elapse]=52 [SetPower]=4 [SetBrake]=4 [SetReverser]=4 [KeyDown]=4 [KeyUp]=4
  [HornBlow]=4 [DoorOpen]=0 [DoorClose]=0 [SetSignal]=4 [SetBeaconData]=16
)

private=$($objdump -p "$dll")
image_base=$(awk '/^ImageBase/ {print $2}' <<<"$private")
# Export names in order of the name table, and the address table's RVAs.
name_table=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print} on && !/^\t\[/ {on=0}' <<<"$private")
mapfile -t names < <(sed -E 's/^\t\[ *[0-9]+\] //' <<<"$name_table")
mapfile -t ordinals < <(sed -E 's/^\t\[ *([0-9]+)\].*/\1/' <<<"$name_table")
declare -A rva_by_ordinal=()
while read -r ordinal rva; do rva_by_ordinal[$ordinal]=$rva; done < <(
  sed -n -E 's/^\t\[ *([0-9]+)\] \+base\[ *[0-9]+\] ([0-9a-f]+) Export RVA$/\1 \2/p' <<<"$private")

[ "${#names[@]}" -eq 16 ] || fail "expected 16 exports, found ${#names[@]}: ${names[*]}"
printf '%-18s %s\n' "export" "argument bytes removed"
for i in "${!names[@]}"; do
  name=${names[$i]}
  [[ -v expected[$name] ]] || { fail "unexpected export $name"; continue; }
  [[ $name =~ ^[A-Za-z]+$ ]] || fail "decorated export name $name"
  rva=${rva_by_ordinal[${ordinals[$i]}]:-}
  [ -n "$rva" ] || { fail "no address for $name"; continue; }
  start=$(printf '0x%x' $((0x$image_base + 0x$rva)))
  stop=$(printf '0x%x' $((start + 4096)))
  ret=$($objdump -d --no-show-raw-insn --start-address="$start" --stop-address="$stop" "$dll" |
        grep -m1 -E '\sret[lw]?(\s|$)' || true)
  bytes=0
  if [[ $ret =~ \$0x([0-9a-f]+) ]]; then bytes=$((16#${BASH_REMATCH[1]})); fi
  [ -n "$ret" ] || fail "no return instruction found for $name"
  printf '%-18s %s\n' "$name" "$bytes"
  [ "$bytes" -eq "${expected[$name]}" ] || fail "$name removes $bytes bytes, expected ${expected[$name]}"
  unset "expected[$name]"
done
for name in "${!expected[@]}"; do fail "missing export $name"; done

echo "imports:"
while read -r lib; do
  echo "  $lib"
  case "${lib,,}" in
    kernel32.dll|user32.dll|msvcrt.dll|advapi32.dll|ntdll.dll) ;;
    *) fail "imports from non-system library $lib" ;;
  esac
done < <(awk '/DLL Name:/ {print $3}' <<<"$private")

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "32-bit DLL checks passed"
