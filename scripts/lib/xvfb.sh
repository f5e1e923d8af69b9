# Starts a virtual display on a free display number and exports DISPLAY.
# Xvfb picks the number itself (-displayfd), so parallel runs never race
# for the same one. Sets xvfb_pid. Usage: start_xvfb 1280x800x24
start_xvfb() {
  local geometry="$1" fifo
  fifo="$(mktemp -u /tmp/quillmere-xvfb.XXXXXX)"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":${number}"
}
