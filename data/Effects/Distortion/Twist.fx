# A strong turn of the whole picture.
kind = swirl
name = Twist
strength = 6.0
radius = 0.7
thumbnail = Twist_thumb.png
