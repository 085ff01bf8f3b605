# A cool, blue light.
kind = colour
name = Cool
matrix = 0.88 0 0 0   0 0.98 0.04 0.01   0 0.04 1.14 0.04
thumbnail = Cool_thumb.png
