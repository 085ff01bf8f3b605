// Shell links: the shell-link object writes and reads a shortcut as a freedesktop desktop entry
// at the path it is saved to. A program target becomes an "Application" entry (Exec, Path), any
// other target a "Link" entry with a file URL; the description is the Comment and the icon the
// Icon key. The object is created in process through CLSID_ShellLink.
#pragma once

#include "platform/com/com.h"
#include "platform/kernel/files.h"

TX_GUID(CLSID_ShellLink, 0x00021401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
TX_GUID(IID_IShellLinkW, 0x000214F9, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
TX_GUID(IID_IPersistFile, 0x0000010B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

constexpr HRESULT STG_E_FILENOTFOUND = TxHr(0x80030002);
constexpr HRESULT STG_E_CANTSAVE = TxHr(0x80030103);

constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;
constexpr DWORD SLGP_RAWPATH = 0x4;
constexpr DWORD STGM_READ = 0x00000000;

// Texts are cut to the buffer, terminated; an unset text reads as "".
struct IShellLinkW : IUnknown {
  virtual HRESULT GetPath(LPWSTR file, int cch, WIN32_FIND_DATAW* data, DWORD flags) = 0;
  virtual HRESULT GetDescription(LPWSTR name, int cch) = 0;
  virtual HRESULT SetDescription(LPCWSTR name) = 0;
  virtual HRESULT GetWorkingDirectory(LPWSTR dir, int cch) = 0;
  virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
  virtual HRESULT GetArguments(LPWSTR args, int cch) = 0;
  virtual HRESULT SetArguments(LPCWSTR args) = 0;
  virtual HRESULT GetIconLocation(LPWSTR iconPath, int cch, int* icon) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR iconPath, int icon) = 0;
  virtual HRESULT SetPath(LPCWSTR file) = 0;
};

struct IPersistFile : IPersist {
  virtual HRESULT IsDirty() = 0;
  // A file that is not a desktop entry, or names no target, fails with E_FAIL.
  virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
  // Written whole or not at all. A null name saves to the file last loaded or saved.
  virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
  virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
  virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;
};

TX_DECLARE_IID(IShellLinkW, IID_IShellLinkW);
TX_DECLARE_IID(IPersistFile, IID_IPersistFile);
