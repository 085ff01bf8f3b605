# A beating heart in the upper right corner.
kind = emotion
name = Hearts
pictures = heart1.png heart2.png heart3.png heart2.png
interval = 150
place = 0.7 0.95 0.05 0.38
duration = 3000
thumbnail = thumb.png
