#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed programs with no
# library path set: they must find the bundled ONNX Runtime through their own RPATH.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/skivo-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
unset LD_LIBRARY_PATH

fail() { echo "install_test: $*" >&2; exit 1; }

for f in bin/skivo bin/skivo-cli share/applications/skivo.desktop \
         share/icons/hicolor/scalable/apps/skivo.svg; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
libdir="$(find "$prefix" -name 'libonnxruntime.so*' -path '*/skivo/*' -printf '%h\n' | head -1)"
[ -n "$libdir" ] || fail "ONNX Runtime was not installed beside the programs"
[ -e "$libdir/libonnxruntime.so.1" ] || fail "libonnxruntime.so.1 missing in $libdir"

# Every library resolves, and ONNX Runtime from the installed tree.
for exe in skivo skivo-cli; do
  if ldd "$prefix/bin/$exe" | grep -q 'not found'; then
    ldd "$prefix/bin/$exe" >&2
    fail "$exe has unresolved libraries"
  fi
  ort="$(ldd "$prefix/bin/$exe" | awk '$1 == "libonnxruntime.so.1" { print $3 }')"
  [ -n "$ort" ] && [ "$(dirname "$(readlink -f "$ort")")" = "$(readlink -f "$libdir")" ] \
    || fail "$exe does not load ONNX Runtime from $libdir (but from '$ort')"
done

grep -qx 'Exec=skivo %f' "$prefix/share/applications/skivo.desktop" || fail "desktop Exec line"
grep -q '^MimeType=image/' "$prefix/share/applications/skivo.desktop" || fail "desktop MimeType"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/skivo.desktop"
fi

home="$prefix/home"
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/tmp"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  TMPDIR="$home/tmp"
"$prefix/bin/skivo-cli" --help >/dev/null || fail "skivo-cli --help failed"
version="$(QT_QPA_PLATFORM=offscreen "$prefix/bin/skivo" --version)" || fail "skivo --version failed"
case "$version" in
  Skivo\ *) ;;
  *) fail "unexpected version text: $version" ;;
esac
echo "install_test: installed tree runs ($version)"
