# A warm, sunny light.
kind = colour
name = Warm
matrix = 1.12 0.04 0 0.03   0.02 1.02 0 0.01   0 0 0.86 0
thumbnail = Warm_thumb.png
