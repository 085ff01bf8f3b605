# Waves running down the picture.
kind = wave
name = Wave
strength = 0.02
wavelength = 0.25
speed = 0.8
thumbnail = Wave_thumb.png
