# Strong colours in a few flat tones.
kind = colour
name = Pop art
matrix = 1.6 -0.3 -0.3 0   -0.3 1.6 -0.3 0   -0.3 -0.3 1.6 0
levels = 4
thumbnail = PopArt_thumb.png
