# Party balloons bobbing in the corner.
kind = emotion
name = Balloons
pictures = balloons1.png balloons2.png balloons3.png balloons4.png
interval = 200
duration = 5000
place = 0.02 0.32 0.5 0.98
thumbnail = thumb.png
