# An instant photograph's white border.
kind = frame
name = Instant photo
picture = frame.png
thumbnail = thumb.png
