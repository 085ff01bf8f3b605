# A glowing neon tube around the picture.
kind = frame
name = Neon
picture = frame.png
thumbnail = thumb.png
