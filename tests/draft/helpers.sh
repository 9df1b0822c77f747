# Sourced by the draft's shell tests (with scripts/wine-env sourced, a Wine session running and
# $work, $win naming the test's folder in Unix and Windows form, set by the test or by
# new_workspace).
draft=$QUORVEX_BUILD/bin/QuorvexDraft.exe
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# Runs a Windows program, quietly, and waits for it.
w() { wine "$@" </dev/null >/dev/null 2>&1; }
# Makes the test's folder C:\$1 anew, with a copy of the tool: $c is drive C, $work and $win the
# folder in Unix and Windows form.
new_workspace() {
  c="$WINEPREFIX/drive_c"
  work="$c/$1"
  win="C:\\$1"
  rm -rf "$work" && mkdir -p "$work" && cp "$QUORVEX_BUILD/bin/QuorvexTool.exe" "$work/"
}
# Builds $work/$1 with NSIS from installers/$2 and the defines after them; the installed program
# and the shared library are the test server. A failed build ends the test.
build_installer() {
  local out=$1 script=$2
  shift 2
  makensis -V1 -DOUT="$work/$out" -DPROGRAM="$QUORVEX_BUILD/bin/demo_server.dll" -DSHARED="$QUORVEX_BUILD/bin/demo_server.dll" \
    "$@" "$root/tests/draft/installers/$script" >/dev/null || { fail "makensis $out"; exit 1; }
}
# The whole exit code of a Windows program, read on the Windows side.
exit_code_of() {
  printf '@start "" /wait %s\r\n@echo %%ERRORLEVEL%%\r\n' "$*" >"$work/run.cmd"
  wine cmd /c "$win\\run.cmd" </dev/null 2>/dev/null | tr -d '\r' | tail -n 1
}
tool_log() { iconv -f UTF-16 -t UTF-8 "$(wine winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')\\Quorvexlog.txt" 2>/dev/null)" | tr -d '\r'; }
# The data of a value (the default value without a name), as reg query prints it.
value_of() {
  local key=$1 name=${2:-} view=${3:-/reg:64}
  if [ -n "$name" ]; then wine reg query "$key" /v "$name" $view; else wine reg query "$key" /ve $view; fi 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_[A-Z_]* *//p' | head -n 1
}
key_exists() { wine reg query "$1" ${2:-/reg:64} >/dev/null 2>&1; }
# Checks the draft holds each line given, and none of the patterns given after "--".
expect_in_draft() {
  local file=$1 line
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    grep -qF -- "$1" "$file" || fail "the draft lacks: $1"
    shift
  done
  [ $# -gt 0 ] && shift
  for line in "$@"; do
    if grep -E -- "$line" "$file"; then fail "the draft holds: $line"; fi
  done
}
# Runs the tool in $work on its script, quietly; prints the log and returns the whole exit code.
run_tool() {
  local code
  code=$(exit_code_of "$win\\QuorvexTool.exe" "$@")
  tool_log
  echo "$code"
}
# Snapshots the machine into $win\$2, drafts from the snapshot $win\$1 to it into
# $win\QuorvexTool.xml and prints the draft.
snapshot_and_draft() {
  local status=0
  wine "$draft" snapshot "$win\\$2" </dev/null 2>/dev/null || fail "the snapshot $2"
  wine "$draft" draft "$win\\$1" "$win\\$2" /out "$win\\QuorvexTool.xml" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "draft exits with $status"
  echo "== The draft"
  cat "$work/QuorvexTool.xml"
}
# Checks that in the draft the first line holding $2 comes before every line holding $3.
expect_before() {
  local first last
  first=$(grep -nF -- "$2" "$1" | head -n 1 | cut -d: -f1)
  last=$(grep -nF -- "$3" "$1" | head -n 1 | cut -d: -f1)
  [ -n "$first" ] && [ -n "$last" ] && [ "$first" -lt "$last" ] || fail "the draft does not put $2 before $3"
}
