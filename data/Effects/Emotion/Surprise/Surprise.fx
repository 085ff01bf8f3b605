# A burst with an exclamation mark.
kind = emotion
name = Surprise
pictures = surprise1.png surprise2.png surprise3.png
interval = 120
duration = 2000
place = 0.04 0.32 0.04 0.41
thumbnail = thumb.png
