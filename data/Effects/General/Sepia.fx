# The brown tones of an old photograph.
kind = colour
name = Sepia
matrix = 0.393 0.769 0.189 0   0.349 0.686 0.168 0   0.272 0.534 0.131 0
thumbnail = Sepia_thumb.png
