# Twinkling stars in the upper right corner.
kind = emotion
name = Stars
pictures = stars1.png stars2.png stars3.png stars4.png
interval = 140
duration = 3000
place = 0.68 0.96 0.04 0.41
thumbnail = thumb.png
