#include "KVWebCameraSource/KVPictureEncoding.h"

#include "Program/Helper/ImageHelper.h"
#include "platform/shell/shell.h"

bool GetEncoderForFile(LPCWSTR szPath, CLSID* pClsid) {
  if (!szPath || !pClsid) return false;
  static const struct {
    const char16_t* szExtension;
    const char16_t* szMimeType;
  } kTypes[] = {{u".BMP", u"image/bmp"},
                {u".JPG", u"image/jpeg"},
                {u".GIF", u"image/gif"},
                {u".TIFF", u"image/tiff"},
                {u".PNG", u"image/png"}};
  LPCWSTR szExtension = PathFindExtensionW(szPath);
  for (const auto& type : kTypes) {
    if (lstrcmpiW(szExtension, type.szExtension) == 0) return GetEncoderClsid(type.szMimeType, pClsid) >= 0;
  }
  return false;
}

bool SaveImageWithQuality(Gdiplus::Image* pImage, LPCWSTR szPath, LONG nQuality) {
  CLSID clsid;
  if (!pImage || !GetEncoderForFile(szPath, &clsid)) return false;
  Gdiplus::EncoderParameters params;
  params.Count = 1;
  params.Parameter[0].Guid = Gdiplus::EncoderQuality;
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  params.Parameter[0].Value = &nQuality;
  return pImage->Save(szPath, &clsid, &params) == Gdiplus::Ok;
}
