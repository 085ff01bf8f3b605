# A cat's face over the camera picture.
kind = avatar
name = Cat
picture = model.png
thumbnail = thumb.png
place = 0.25 0.75 0.1 0.9
