# Confetti falling over the whole picture.
kind = emotion
name = Confetti
pictures = confetti1.png confetti2.png confetti3.png confetti4.png
interval = 120
duration = 3000
thumbnail = thumb.png
