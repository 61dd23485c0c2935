# Sourced: the control screen's client area on the Xvfb display, its top-left
# corner at ($x, $y) on the screen (the caller sets both).

# Pixel values 0..255 of a box of the client area in the screenshot $shot: the brightest and the darkest.
box() {
  convert "$shot" -crop "$3x$4+$((x + $1))+$((y + $2))" +repage -colorspace gray \
    -format "%[fx:round(255*maxima)] %[fx:round(255*minima)]\n" info:
}

# The first frames take a few seconds (shaders built in software), more on a
# loaded machine: screenshots into $shot until the "Status" heading shows white
# text; false if it never does within 60 s.
await_drawn_screen() {
  local brightest=0 deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    import -window root "$shot"
    read -r brightest _ < <(box 8 8 40 13)
    [ "$brightest" -gt 200 ] && return 0
    sleep 0.25
  done
  return 1
}

# A real click on "Train Pattern": 120 x 30 at (8, 201) of the client area in the default style.
click_train_pattern() {
  xdotool mousemove $((x + 68)) $((y + 215))
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
