#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a Linux desktop
# reads from it: a valid desktop entry for the installed program and icon,
# and a MIME package that makes *.nzb files (and XML files rooted at <nzb>)
# the NZB type once update-mime-database has run on the prefix.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/quorvane.desktop
for f in bin/quorvane share/applications/quorvane.desktop share/mime/packages/quorvane.xml \
         share/icons/hicolor/scalable/apps/quorvane.svg; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/quorvane" ] || fail "bin/quorvane is not executable"

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
grep -q "error" <<<"$report" && fail "desktop-file-validate: $report"
grep -qx 'Exec=quorvane %F' "$entry" || fail "Exec does not start the installed program with the files"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon names no installed icon"
grep -q '^MimeType=.*application/x-nzb;' "$entry" || fail "the entry does not offer the NZB type"

XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime"

# Resolve a name as shared-mime-info clients do: the matching glob of the
# highest weight in globs2 (weight:type:pattern), compared without case.
resolve() {
  local name=${1,,} best="" bestWeight=-1 weight type pattern
  while IFS=: read -r weight type pattern _; do
    [[ $weight == \#* ]] && continue
    # shellcheck disable=SC2053
    if [[ $name == ${pattern,,} ]] && (( weight > bestWeight )); then
      best=$type
      bestWeight=$weight
    fi
  done <"$prefix/share/mime/globs2"
  echo "$best"
}
for name in list.nzb "Some Release (2001).NZB"; do
  [ "$(resolve "$name")" = application/x-nzb ] || fail "$name resolves to '$(resolve "$name")'"
done
[ -z "$(resolve list.nzb.txt)" ] || fail "list.nzb.txt resolves to the NZB type"
grep -q "^http://www.newzbin.com/DTD/2003/nzb nzb application/x-nzb$" "$prefix/share/mime/XMLnamespaces" \
  || fail "the NZB root element is not registered"
grep -q "^ nzb application/x-nzb$" "$prefix/share/mime/XMLnamespaces" \
  || fail "the NZB root element without a namespace is not registered"
echo "installed and registered under $prefix"
