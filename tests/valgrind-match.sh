#!/usr/bin/env bash
# A whole match of the demo arena (ninja-bots against starter bots, text renderer) under
# valgrind memcheck: no memory error and no definite leak, in the host or the plug-ins.
# usage: valgrind-match.sh ARENA-DIR
set -euo pipefail
arena=$(cd "${1:?usage: valgrind-match.sh ARENA-DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$arena/Bots" "$arena/Maps" "$arena/Rules" "$arena/Renderers" "$work/"
cp "$arena/Varnok" "$work/"
printf 'GameSharedTime 0\nGameRenderingSpeed 0\nGameRandom 0\nRenderers Renderers\nRenderer Tessaline\nRules Rules\nRule default\nBots Bots\nMaps Maps\nMap duel\n' > "$work/config.cfg"
cd "$work"
status=0
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite ./Varnok </dev/null >out.txt 2>valgrind.txt || status=$?
if [ $status -ne 0 ] || ! grep -q "^GAME OVER - " out.txt; then
    echo "exit code $status"; tail -5 out.txt; cat valgrind.txt
    exit 1
fi
echo "$(grep '^GAME OVER - ' out.txt), no memory errors"
