#!/bin/sh
# Links planted from the host's side, for the Windows build's tests under
# wine, where a program's own request for a link is answered with success
# and makes nothing: DIR/alvo holds a letter, DIR/ffmpeg_download is a link
# to DIR/alvo and DIR/arquivo/ffmpeg_download a link to the letter itself,
# as someone might leave one beside the program.
set -eu
dir="$1"
rm -rf "$dir"
mkdir -p "$dir/alvo" "$dir/arquivo"
printf 'não apague' > "$dir/alvo/carta.txt"
ln -s "$dir/alvo" "$dir/ffmpeg_download"
ln -s "$dir/alvo/carta.txt" "$dir/arquivo/ffmpeg_download"
