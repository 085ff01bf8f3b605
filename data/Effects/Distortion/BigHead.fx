# Magnifies the upper middle, where a face usually is.
kind = bulge
name = Big head
strength = 0.75
radius = 0.35
center = 0.5 0.4
thumbnail = BigHead_thumb.png
