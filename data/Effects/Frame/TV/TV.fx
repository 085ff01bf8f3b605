# An old television set.
kind = frame
name = Retro TV
picture = frame.png
thumbnail = thumb.png
