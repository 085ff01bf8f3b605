// The picture sizes the current camera offers and the saved one: video sizes (capture pin, at most
// 640 wide) for preview and recording, still sizes (still pin, wider) for snapshots only. Choosing
// a still size is still mode: the preview runs at the largest video size.
#pragma once

#include <set>

#include "Program/Common/VideoSize.h"
#include "platform/base/base.h"

class CGComboBox;
namespace txapp {
class CFxRecWrapper;
}

class CVideoSizeHandler {
 public:
  static constexpr UINT kLargestVideoWidth = 640;
  static constexpr DWORD kYUY2 = 0x32595559;

  explicit CVideoSizeHandler(txapp::CFxRecWrapper* pFxRecWrapper);

  // Empties the set; the format-changed flag stays for the main frame.
  void Clear();

  const VideoSize& FindByIndex(int nIndex, BOOL bStill) const;
  const VideoSize& FindBySize(UINT nWidth, UINT nHeight) const;
  const VideoSize& FindByText(const CString& strText) const;
  BOOL Contains(const VideoSize& entry) const;
  const VideoSize& FindByDisplayText(const CString& strText) const;
  const VideoSize& GetLargestVideoEntry() const;
  const VideoSize& Find320x240() const;
  const VideoSize& GetFirstEntry() const;
  const VideoSize& GetSavedEntry() const;
  static const VideoSize& GetEmptyEntry();

  void EnumSizes();
  void AddSize(int nIndex, BOOL bStill, UINT nWidth, UINT nHeight, DWORD dwCompression);
  // The sizes the stand-alone window keeps; the others are not offered.
  void FillComboBox(CGComboBox* pCombo) const;
  // The large window, which a high-resolution screen takes, raises a video size below 640 x 480
  // to 640 x 480 at its next switch when the camera offers that.
  BOOL IsKeptByLayout(const VideoSize& entry) const;
  BOOL InitComboBox(CGComboBox* pCombo);
  void ApplySavedSize();
  void ApplyComboSelection(CGComboBox* pCombo);
  VideoSize GetCurrentSize() const;
  void GetCaptureSize(BOOL bHasDevices, UINT* pnWidth, UINT* pnHeight) const;
  void ChangeSize(UINT nWidth, UINT nHeight);

  const std::set<VideoSize>& GetSizes() const { return m_sizes; }
  BOOL HasStillSizes() const { return m_bHasStillSizes; }
  BOOL IsFormatChanged() const { return m_bFormatChanged; }
  void ClearFormatChanged() { m_bFormatChanged = FALSE; }
  BOOL IsStillMode() const { return m_bStillMode; }

 private:
  // The probe's fourth word picks the rule: 0 same size, 1 same index and still flag.
  const VideoSize& __Find(const VideoSize& probe) const;
  int __GetVideoCapIndex() const;
  // A format index to give the engine: -1 for an entry without a size.
  static int __EngineIndex(const VideoSize& entry);
  void __SetVideoFormat(const VideoSize& entry);

  std::set<VideoSize> m_sizes;
  BOOL m_bHasStillSizes = FALSE;
  txapp::CFxRecWrapper* m_pFxRecWrapper;
  BOOL m_bFormatChanged = FALSE;
  BOOL m_bStillMode = FALSE;
};
