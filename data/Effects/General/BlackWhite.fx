# Black and white.
kind = colour
name = Black & white
matrix = 0.299 0.587 0.114 0   0.299 0.587 0.114 0   0.299 0.587 0.114 0
thumbnail = BlackWhite_thumb.png
