# Sleepy Zs rising beside the head.
kind = emotion
name = Sleepy
pictures = sleepy1.png sleepy2.png sleepy3.png sleepy4.png
interval = 250
duration = 4000
place = 0.68 0.96 0.05 0.42
thumbnail = thumb.png
