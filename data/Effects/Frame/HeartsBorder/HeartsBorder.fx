# Hearts round the edge.
kind = frame
name = Sweethearts
picture = frame.png
thumbnail = thumb.png
