# Turns the middle of the picture round its centre.
kind = swirl
name = Swirl
strength = 3.0
radius = 0.5
thumbnail = Swirl_thumb.png
