# A winking smiley.
kind = emotion
name = Smile
pictures = smile1.png smile2.png smile3.png smile1.png
interval = 220
duration = 3000
place = 0.7 0.96 0.05 0.4
thumbnail = thumb.png
