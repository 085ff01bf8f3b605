# A gilded picture frame.
kind = frame
name = Gold frame
picture = frame.png
thumbnail = thumb.png
