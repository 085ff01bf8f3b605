// The hardware capture devices the enumerator lists: V4L2 capture nodes and ALSA capture PCMs.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

namespace tx::dshow {

struct V4l2Node {
  std::string node;     // "/dev/video0"
  std::u16string name;  // the driver's card name
  std::u16string path;  // USB interface path, or one made from the node for other buses
};
// Nodes that capture video (metadata-only nodes of the same camera are left out).
std::vector<V4l2Node> ListV4l2Cameras();

struct AlsaCaptureDevice {
  std::string pcm;      // "hw:1,0"
  std::u16string name;  // card and device description
  std::u16string path;
};
std::vector<AlsaCaptureDevice> ListAlsaCaptureDevices();
HRESULT CreateAlsaMicrophone(const std::string& pcm, const std::u16string& name, IBaseFilter** filter);

}  // namespace tx::dshow
