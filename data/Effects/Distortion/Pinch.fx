# Draws the middle of the picture together.
kind = pinch
name = Pinch
strength = 0.8
radius = 0.45
thumbnail = Pinch_thumb.png
