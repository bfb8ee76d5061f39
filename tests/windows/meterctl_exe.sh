#!/usr/bin/env bash
# meterctl.exe under wine64 where Windows is what makes the difference: the
# real profile service, the DLL found where the user points, ./ATS.INI, a
# DLL of the other bitness, folder names the code page cannot spell, image
# names as the simulator finds them, and the clipboard.
# usage: meterctl_exe.sh WORK_DIR METERCTL_EXE METER_DLL METER_DLL32 WINE_COMMAND...
# (METER_DLL32 may be empty: the bitness check is then skipped, and says so.)
set -euo pipefail
work=$(realpath -m "$1") meterctl=$(realpath "$2") dll=$(realpath "$3") dll32=${4:+$(realpath -m "$4")}
shift 4
wine=("$@")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
table=$'0,0\n100,100\n'
scenario=$'speed\n42\n'

# Runs meterctl.exe in folder $1 with the remaining arguments; sets out,
# err and status. Wine's own messages on standard error are dropped.
run() {
  local folder=$1
  shift
  status=0
  out=$(cd "$folder" && "${wine[@]}" "$meterctl" "$@" 2>"$work/err.txt" | tr -d '\r') || status=$?
  err=$(grep -v -E '^(wine|[0-9a-f]+:(err|fixme|warn)):' "$work/err.txt" | tr -d '\r' || true)
}

expect_in() {  # NAME NEEDLE HAYSTACK
  if [[ $3 != *"$2"* ]]; then fail "$1: expected '$2' in: $3"; fi
}

# The real profile service reads 0x14 as 20, and so does meterctl.exe.
mkdir -p "$work/hex"
printf '%s' "$table" > "$work/hex/t.csv"
printf '[DATA]\r\nOutputPanel=0x14\r\nInputData=SPEED\r\n' > "$work/hex/m.ini"
printf '%s' "$scenario" > "$work/hex/s.csv"
run "$work/hex" check t.csv --settings m.ini
expect_in "check reads settings as Windows does" "the panel value goes to panel slot 20" "$out"
run "$work/hex" replay s.csv --table t.csv --settings m.ini
expect_in "replay reads settings as Windows does" $'frame,panel20\n1,42' "$out"

# A settings file saved by Notepad as "Unicode" (UTF-16 with its mark) or as
# UTF-8 with a mark: the service reads it, and check says one thing of it.
mkdir -p "$work/encodings"
printf '%s' "$table" > "$work/encodings/t.csv"
printf '\xff\xfe' > "$work/encodings/u16.ini"
printf '[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n' | iconv -f ASCII -t UTF-16LE >> "$work/encodings/u16.ini"
printf '\xef\xbb\xbf[DATA]\r\nOutputPanel=21\r\nInputData=SPEED\r\n' > "$work/encodings/u8.ini"
for name in u16 u8; do
  run "$work/encodings" check t.csv --settings $name.ini
  expect_in "check reads a $name settings file" "the panel value goes to panel slot 2" "$out"
  if [[ $out == *"no [DATA] section"* ]]; then fail "check contradicts itself on a $name settings file: $out"; fi
done
# ./ATS.INI first, and which file gave each value.
printf '[DATA]\r\nInputData=BC\r\n' > "$work/encodings/ATS.INI"
run "$work/encodings" check t.csv --settings u8.ini
expect_in "check names where each setting came from" \
  'develop 0 (the default), OutputPanel 21 (u8.ini:2), InputData "SPEED" (u8.ini:3)' "$out"
printf '\xef\xbb\xbf[DATA]\r\nOutputPanel=21\r\n' > "$work/encodings/u8.ini"
run "$work/encodings" check t.csv --settings u8.ini
expect_in "check takes ATS.INI's values first" 'InputData "BC" (./ATS.INI:2)' "$out"

# --plugin reads ./ATS.INI and the DLL's own .ini as the DLL does, and the
# DLL creates that .ini when missing.
mkdir -p "$work/ats"
cp "$dll" "$work/ats/meter.dll"
printf '%s' "$table" > "$work/ats/meter.csv"
printf '[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n' > "$work/ats/ATS.INI"
printf '%s' "$scenario" > "$work/ats/s.csv"
run "$work/ats" replay s.csv --plugin meter.dll
expect_in "replay --plugin follows ./ATS.INI" $'frame,panel5\n1,42' "$out"
[ -f "$work/ats/meter.ini" ] || fail "the DLL did not create its meter.ini"
run "$work/ats" replay s.csv --plugin meter.dll --settings ATS.INI
[ "$status" -eq 2 ] || fail "--plugin with --settings gave status $status"

# The DLL named is the one loaded, not a namesake beside meterctl.exe.
mkdir -p "$work/tool" "$work/layout"
cp "$meterctl" "$dll" "$work/tool/"
cp "$dll" "$work/layout/meter.dll"
printf '%s' "$table" > "$work/layout/meter.csv"
printf '[DATA]\r\nOutputPanel=3\r\nInputData=SPEED\r\n' > "$work/layout/meter.ini"
printf '%s' "$scenario" > "$work/layout/s.csv"
meterctl_copy=$work/tool/$(basename "$meterctl")
(cd "$work/layout" && "${wine[@]}" "$meterctl_copy" replay s.csv --plugin meter.dll 2>/dev/null | tr -d '\r') \
  > "$work/layout/out.txt" || fail "replay from the layout folder failed"
expect_in "the DLL in the current folder is loaded" $'frame,panel3\n1,42' "$(cat "$work/layout/out.txt")"
[ ! -e "$work/tool/meter.ini" ] || fail "the DLL beside meterctl.exe was loaded: it created tool/meter.ini"

# A DLL of the other bitness is named as such.
if [ -z "$dll32" ]; then
  echo "skipped: no 32-bit DLL given (METER_DLL32), so the bitness message is not checked"
elif [ -f "$dll32" ]; then
  mkdir -p "$work/bits"
  cp "$dll32" "$work/bits/meter.dll"
  printf '%s' "$scenario" > "$work/bits/s.csv"
  run "$work/bits" replay s.csv --plugin meter.dll
  [ "$status" -eq 2 ] || fail "a 32-bit DLL gave status $status"
  expect_in "a 32-bit DLL is named" "is a 32-bit DLL: replay it with the 32-bit meterctl.exe" "$err"
else
  fail "no 32-bit DLL at $dll32 (build the win32 preset first)"
fi

# A folder name outside the system code page: every command opens it.
folder="$work/メーター Ω"
mkdir -p "$folder"
cp "$dll" "$folder/meter.dll"
printf '%s' "$table" > "$folder/meter.csv"
printf '[DATA]\r\nOutputPanel=7\r\nInputData=SPEED\r\n' > "$folder/meter.ini"
printf '%s' "$scenario" > "$folder/s.csv"
run "$work" check "メーター Ω/meter.csv" --settings "メーター Ω/meter.ini"
[ "$status" -eq 0 ] || fail "check on a non-ANSI folder gave status $status: $err"
expect_in "check names the file as given" "メーター Ω/meter.csv: 2 point(s)" "$out"
expect_in "check reads the settings there" "the panel value goes to panel slot 7" "$out"
run "$work" eval "メーター Ω/meter.csv" 42
expect_in "eval on a non-ANSI folder" $'input,panel\n42,42' "$out"
run "$work" plot "メーター Ω/meter.csv" -o "メーター Ω/curve.svg"
[ -s "$folder/curve.svg" ] || fail "plot did not write into the non-ANSI folder: $err"
run "$work" replay "メーター Ω/s.csv" --plugin "メーター Ω/meter.dll"
expect_in "replay --plugin from a non-ANSI folder" $'frame,panel7\n1,42' "$out"

# dial finds the images the panel file names as the simulator does: '\'
# between folders, any letter case, names in code page 932 whatever the
# system code page (here パーツ\針.png written as Shift_JIS bytes).
write_png() {  # WIDTH HEIGHT FILE: a whole, blank PNG of that size
  /usr/bin/python3 - "$@" <<'PY'
import struct, sys, zlib
width, height, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes(width * 4) for _ in range(height))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}
mkdir -p "$work/dial/Panel/パーツ"
write_png 1024 768 "$work/dial/Panel/bg.PNG"
write_png 24 200 "$work/dial/Panel/パーツ/針.png"
printf '[This]\r\nDaytimeImage = BG.png\r\n[Needle]\r\nSubject = ats20\r\nLocation = 512, 400\r\n' \
  > "$work/dial/Panel/panel2.cfg"
printf 'DaytimeImage = \x83\x70\x81\x5b\x83\x63\\\x90\x6a.png\r\n' >> "$work/dial/Panel/panel2.cfg"
printf '[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n' > "$work/dial/m.ini"
printf '%s' "$table" > "$work/dial/t.csv"
run "$work/dial" dial 'Panel\panel2.cfg' --settings m.ini --table t.csv -o out.html
[ "$status" -eq 0 ] || fail "dial gave status $status: $err"
expect_in "dial says what it wrote" 'wrote out.html: the needle at Panel\panel2.cfg:3 (Subject ats20)' "$out"
[ -z "$err" ] || fail "dial warned: $err"
page=$(cat "$work/dial/out.html" 2>/dev/null || true)
expect_in "dial found the background in another letter case" '"background":{"src":"data:image/png;base64,' "$page"
expect_in "dial found the needle image by its code page 932 name" '"width":24,"height":200}' "$page"

# A panel file dropped onto meterctl.exe in Explorer arrives as the one
# argument: the page goes whole into the user's temporary folder and opens
# in the default browser through ShellExecuteW. Here .html files open with a
# command that writes down what it was given, so that nothing real starts;
# wineserver -w waits for it to finish.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
"${wine[@]}" reg add 'HKLM\Software\Classes\.html' /ve /d meterctl.test /f >/dev/null 2>&1
"${wine[@]}" reg add 'HKLM\Software\Classes\meterctl.test\shell\open\command' /ve \
  /d "C:\windows\system32\cmd.exe /c echo %1> $(windows_path "$work/opened.txt")" /f >/dev/null 2>&1
printf '[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n' > "$work/dial/ATS.INI"
run "$work/dial" 'Panel\panel2.cfg' < /dev/null
[ "$status" -eq 0 ] || fail "a dropped panel file gave status $status: $err"
temporary=$(sed -n 's/^wrote \(.*\\Panel-panel2-dial\.html\): .*/\1/p' <<<"$out")
[ -n "$temporary" ] || fail "a dropped panel file's page is not in the temporary folder: $out"
expect_in "a dropped panel file's page opens" "opened it in the default browser" "$out"
if [ -n "${wine[1]:-}" ] && [ -d "${wine[1]}" ]; then WINEPREFIX=${wine[1]} timeout 60 /usr/lib/wine/wineserver -w || true; fi
opened=$(tr -d '\r' < "$work/opened.txt" 2>/dev/null || true)
[ "$opened" = "$temporary" ] || fail "the browser was given '$opened', not the page $temporary"
page=$(cat "$("${wine[@]}" winepath -u "$temporary" 2>/dev/null)" 2>/dev/null || true)
expect_in "the dropped panel file's page is whole" '</html>' "$page"
expect_in "the dropped panel file's page holds its needle" '"subject":"ats20"' "$page"

# point keeps the file's CR LF, and takes the value the plug-in copied to
# the clipboard in developer mode (key 0) when VALUE is left out.
mkdir -p "$work/point"
cp "$dll" "$work/point/meter.dll"
printf '0,0\r\n100,100\r\n' > "$work/point/meter.csv"
printf '[DATA]\r\ndevelop=1\r\nOutputPanel=5\r\nInputData=SPEED\r\n' > "$work/point/meter.ini"
printf 'speed,keys\n1,8 8 8 0\n' > "$work/point/s.csv"
run "$work/point" point meter.csv 40 92
expect_in "point adds a point" "meter.csv:2: point (40, 92) added" "$out"
run "$work/point" replay s.csv --plugin meter.dll
run "$work/point" point meter.csv 50
expect_in "point takes the clipboard's value" "meter.csv:3: point (50, 3) added (the value from the clipboard)" "$out"
[ "$(cat "$work/point/meter.csv")" = $'0,0\r\n40,92\r\n50,3\r\n100,100\r' ] ||
  fail "point wrote: $(od -c "$work/point/meter.csv")"

# Files are written whole or not at all. A file-size limit (ulimit -f, in
# KiB; SIGXFSZ ignored, so that the write fails as on a full quota) cuts
# the write short: the file stays byte for byte, no temporary file is left,
# and the message names the file. The wine server, which may have to save
# the registry meanwhile, must run without the limit: a server started by a
# limited run dies of it. The one an earlier step started may still be
# lingering for its few seconds, and then would refuse a second one, so it
# is waited out first and a persistent one started in its place. That one
# keeps wine's own services alive until it is stopped, so it is stopped when
# the script ends, and it gets no standard error: ctest waits for every
# holder of the test's output to let go of it.
mkdir -p "$work/whole"
for i in $(seq 0 400); do printf '%d,%d\r\n' $((i * 2)) $((i * 7)); done > "$work/whole/t.csv"
cp "$work/whole/t.csv" "$work/whole/original.csv"
printf 'earlier\r\n' > "$work/whole/curve.svg"
WINEPREFIX=${wine[1]} timeout 60 /usr/lib/wine/wineserver64 -w || true
WINEPREFIX=${wine[1]} /usr/lib/wine/wineserver64 -p 60 2>/dev/null
trap 'WINEPREFIX=${wine[1]} /usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
limited() {  # FOLDER ARGS...: run with files limited to 2 KiB
  (
    trap '' XFSZ
    ulimit -f 2
    run "$@"
    printf '%s\n%s\n' "$status" "$err" > "$work/limited.txt"
  )
  status=$(head -1 "$work/limited.txt")
  err=$(tail -n +2 "$work/limited.txt")
}
limited "$work/whole" point t.csv 802 2893
[ "$status" -eq 2 ] || fail "a cut write gave status $status: $err"
expect_in "a cut write names the file" "meterctl: error: cannot write t.csv: " "$err"
cmp -s "$work/whole/t.csv" "$work/whole/original.csv" || fail "a cut write changed t.csv"
limited "$work/whole" plot t.csv -o curve.svg
expect_in "a cut plot names the file" "meterctl: error: cannot write curve.svg: " "$err"
[ "$(cat "$work/whole/curve.svg")" = $'earlier\r' ] || fail "a cut plot changed curve.svg"
leftover=$(ls -A "$work/whole" | grep -v -x -e t.csv -e original.csv -e curve.svg || true)
[ -z "$leftover" ] || fail "a cut write left: $leftover"
run "$work/whole" point t.csv 802 2893
expect_in "without the limit the point is written" "t.csv:402: point (802, 2893) added" "$out"
[ "$(tail -c 10 "$work/whole/t.csv")" = $'802,2893\r' ] || fail "point wrote: $(tail -c 20 "$work/whole/t.csv" | od -c)"
# A read-only file (Windows' attribute) is refused and stays; so is a DLL
# given by a slip of tab completion.
cp "$work/whole/original.csv" "$work/whole/ro.csv"
chmod 0444 "$work/whole/ro.csv"
run "$work/whole" point ro.csv 1 5
expect_in "a read-only table is refused" "meterctl: error: cannot write ro.csv: it is read-only" "$err"
cmp -s "$work/whole/ro.csv" "$work/whole/original.csv" || fail "point changed a read-only table"
cp "$dll" "$work/whole/meter.dll"
run "$work/whole" point meter.dll 1 5
expect_in "a DLL is no table" "point: meter.dll is a Windows program or DLL" "$err"
cmp -s "$work/whole/meter.dll" "$dll" || fail "point changed the DLL"

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "meterctl.exe checks passed"
