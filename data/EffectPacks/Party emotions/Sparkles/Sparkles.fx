# Sparkles twinkling in the upper left corner.
kind = emotion
name = Sparkles
pictures = sparkles1.png sparkles2.png sparkles3.png sparkles4.png
interval = 160
duration = 3000
place = 0.04 0.36 0.04 0.41
thumbnail = thumb.png
