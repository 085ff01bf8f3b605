# A picture shown instead of the camera.
kind = still
name = Away
picture = away.png
