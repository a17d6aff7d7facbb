#!/usr/bin/env bash
# Fetches the embedded font families from the npm registry's @fontsource packages at build time.
# Usage: fetch-fonts.sh OUTPUT_DIR FILE...   (FILE like geist-latin-400-normal.woff)
# Downloads are cached in ~/.cache/zorv-fonts so a rebuild does not reach the network.
set -euo pipefail
out=$1; shift
version=5.3.0
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zorv-fonts/$version
mkdir -p "$out" "$cache"

package_of() {
    case $1 in
        geist-*) echo geist ;;
        hanken-grotesk-*) echo hanken-grotesk ;;
        bricolage-grotesque-*) echo bricolage-grotesque ;;
        *) echo "unknown font file $1" >&2; exit 1 ;;
    esac
}

for file in "$@"; do
    pkg=$(package_of "$file")
    dir=$cache/$pkg
    if [[ ! -d $dir/package/files ]]; then
        tmp=$(mktemp -d)
        (cd "$tmp" && npm pack --silent "@fontsource/$pkg@$version" >/dev/null)
        mkdir -p "$dir"
        tar -xzf "$tmp"/fontsource-"$pkg"-"$version".tgz -C "$dir"
        rm -rf "$tmp"
    fi
    cp "$dir/package/files/$file" "$out/$file"
done
