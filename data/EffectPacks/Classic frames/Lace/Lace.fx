# A white lace border.
kind = frame
name = Lace
picture = frame.png
thumbnail = thumb.png
