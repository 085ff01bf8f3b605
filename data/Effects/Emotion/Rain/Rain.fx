# A rain cloud over the head.
kind = emotion
name = Rain
pictures = rain1.png rain2.png rain3.png rain4.png
interval = 120
duration = 4000
place = 0.34 0.66 0.0 0.42
thumbnail = thumb.png
