# A kiss blown in the lower right corner.
kind = emotion
name = Kiss
pictures = kiss1.png kiss2.png kiss3.png kiss2.png
interval = 160
duration = 2500
place = 0.66 0.94 0.58 0.95
thumbnail = thumb.png
