# The colours turned round, as on a film negative.
kind = colour
name = Negative
matrix = -1 0 0 1   0 -1 0 1   0 0 -1 1
thumbnail = Negative_thumb.png
