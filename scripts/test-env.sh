# Sourced by the scripts that run the tests (scripts/test.sh, scripts/flake-check.sh): the
# tests get a temporary folder of their own (TMPDIR, and XDG_RUNTIME_DIR inside it for Qt),
# removed when the sourcing script exits, and run headless. With --sanitize as the first
# argument of the sourcing script: the sanitizer build's folder and its options.
# Sets test_dir (the build folder).

test_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  test_dir=build-asan
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

test_scratch=$(mktemp -d "${TMPDIR:-/tmp}/savro-test-run-XXXXXX")
trap 'rm -rf "$test_scratch"' EXIT
mkdir -m 700 "$test_scratch/tmp" "$test_scratch/runtime"
export TMPDIR="$test_scratch/tmp" XDG_RUNTIME_DIR="$test_scratch/runtime"
export QT_QPA_PLATFORM=offscreen

# Names what the tests left in their temporary folder, on standard error, and empties it;
# fails when there was anything.
test_tmpdir_clean() {
  local left
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] && return 0
  echo "The tests left these in their temporary folder:" >&2
  echo "$left" | sed 's/^/  /' >&2
  find "$TMPDIR" -mindepth 1 -delete 2>/dev/null || true
  return 1
}
