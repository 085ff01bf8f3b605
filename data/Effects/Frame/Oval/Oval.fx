# An oval cameo on midnight blue.
kind = frame
name = Cameo
picture = frame.png
thumbnail = thumb.png
