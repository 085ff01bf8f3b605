# Short, quick waves.
kind = wave
name = Ripple
strength = 0.012
wavelength = 0.06
speed = 2.0
thumbnail = Ripple_thumb.png
