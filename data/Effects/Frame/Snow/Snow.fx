# Frost and snowflakes round the edge.
kind = frame
name = Winter
picture = frame.png
thumbnail = thumb.png
