#!/usr/bin/env python3
"""Writes the Windows Media profile files (.prx) that ship in data/Profile, as UTF-16 text with a
byte-order mark, for the codecs the WMV writer offers (WMV2 video, WMA2 audio)."""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Profile")

AUDIO = """  <streamconfig majortype="{{73647561-0000-0010-8000-00AA00389B71}}" streamnumber="1" streamname="Audio Stream" inputname="Audio" bitrate="64000" bufferwindow="3000">
    <wmmediatype subtype="{{00000161-0000-0010-8000-00AA00389B71}}" bfixedsizesamples="1" btemporalcompression="0" lsamplesize="371">
      <waveformatex wFormatTag="353" nChannels="2" nSamplesPerSec="44100" nAvgBytesPerSec="8000" nBlockAlign="371" wBitsPerSample="16" codecdata="00000000010000000000"/>
    </wmmediatype>
  </streamconfig>
"""

VIDEO = """  <streamconfig majortype="{{73646976-0000-0010-8000-00AA00389B71}}" streamnumber="2" streamname="Video Stream" inputname="Video" bitrate="{bitrate}" bufferwindow="5000">
    <videomediaprops maxkeyframespacing="{spacing}" quality="{quality}"/>
    <wmmediatype subtype="{{32564D57-0000-0010-8000-00AA00389B71}}" bfixedsizesamples="0" btemporalcompression="1" lsamplesize="0">
      <videoinfoheader dwbitrate="{bitrate}" dwbiterrorrate="0" avgtimeperframe="{frame}">
        <rcsource left="0" top="0" right="{w}" bottom="{h}"/>
        <rctarget left="0" top="0" right="{w}" bottom="{h}"/>
        <bitmapinfoheader biwidth="{w}" biheight="{h}" biplanes="1" bibitcount="24" bicompression="WMV2" bisizeimage="0" bixpelspermeter="0" biypelspermeter="0" biclrused="0" biclrimportant="0"/>
      </videoinfoheader>
    </wmmediatype>
  </streamconfig>
"""

PROFILES = [
    # file, name, description, width, height, frames per second, video bit rate, quality. The folder
    # lists by name and the first profile listed is the default quality: the numbers keep the best
    # first and the rest in falling quality.
    ("Webcam 1 High Quality-NTSC", "High quality (640 x 480)", "640 x 480 at 30 frames per second, 1 Mbps video with stereo sound", 640, 480, 30, 1000000, 85),
    ("Webcam 1 High Quality-PAL", "High quality (640 x 480)", "640 x 480 at 25 frames per second, 1 Mbps video with stereo sound", 640, 480, 25, 1000000, 85),
    ("Webcam 2 Standard-NTSC", "Standard (320 x 240)", "320 x 240 at 15 frames per second, 300 Kbps video with stereo sound", 320, 240, 15, 300000, 75),
    ("Webcam 3 E-mail-NTSC", "For e-mail (160 x 120)", "160 x 120 at 10 frames per second, 100 Kbps video with stereo sound", 160, 120, 10, 100000, 70),
]


def main():
    os.makedirs(ROOT, exist_ok=True)
    for file, name, description, w, h, fps, bitrate, quality in PROFILES:
        text = f'<profile version="589824" storageformat="1" name="{name}" description="{description}">\n'
        text += AUDIO.format()
        text += VIDEO.format(bitrate=bitrate, spacing=80000000, quality=quality, frame=10000000 // fps, w=w, h=h)
        text += "</profile>\n"
        with open(os.path.join(ROOT, file + ".prx"), "wb") as f:
            f.write(text.encode("utf-16"))  # little-endian with a byte-order mark


if __name__ == "__main__":
    main()
