# A film-strip border over the picture.
kind = frame
name = Film strip
picture = frame.png
thumbnail = thumb.png
