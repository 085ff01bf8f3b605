// Program folders of a test's own: the build's files by links, with files of the test's.
#pragma once

#include <filesystem>
#include <string>

#include "Program/Helper/CWmiQuery.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace txtest {

inline std::filesystem::path ProgramFolderLikeTheBuild(const std::string& strName) {
  const std::filesystem::path folder = MakeDir(strName);
  for (const auto& entry : std::filesystem::directory_iterator(ProgramBuildDir())) {
    std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
  }
  return folder;
}

// A "black_list.ini" whose one row names this machine as the program reads it.
inline std::string BlackListNamingThisMachine() {
  CString strBoard;
  CString strProduct;
  CString strProcessor;
  CWmiQuery::QueryBaseBoard().GetBaseBoardProduct(&strBoard);
  CWmiQuery::QuerySystemProduct().GetSystemProductName(&strProduct);
  CWmiQuery::QueryProcessor().GetProcessorName(&strProcessor);
  return "[AVATAR]\nBLACK_0_BaseBoardProduct=" + tx::ToUtf8(strBoard.str()) +
         "\nBLACK_0_SystemProductName=" + tx::ToUtf8(strProduct.str()) +
         "\nBLACK_0_ProcessorName=" + tx::ToUtf8(strProcessor.str()) + "\n";
}

}  // namespace txtest
