# Magnifies the middle of the picture.
kind = bulge
name = Bulge
strength = 0.6
radius = 0.45
center = 0.5 0.5
thumbnail = Bulge_thumb.png
