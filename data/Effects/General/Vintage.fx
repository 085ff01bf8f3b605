# Faded sepia with darkened corners.
kind = colour
name = Vintage
matrix = 0.34 0.62 0.16 0.06   0.3 0.56 0.14 0.05   0.24 0.44 0.11 0.04
vignette = 0.6
thumbnail = Vintage_thumb.png
