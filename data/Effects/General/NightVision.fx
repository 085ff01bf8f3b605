# The green of a night-vision scope, dark at the edges.
kind = colour
name = Night vision
matrix = 0.08 0.15 0.03 0   0.24 0.48 0.1 0.05   0.04 0.08 0.02 0
vignette = 0.8
thumbnail = NightVision_thumb.png
