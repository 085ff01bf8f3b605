#include "Talvane/Talvane.h"

#include "Program/Common/SkypeXML_Parser.h"

extern "C" int SetSkypeDefaultSourceFilter(void) {
  SkypeXML_Parser parser;
  if (!parser.IsConfigFileExist()) return 0;
  if (FAILED(parser.Load())) return 0;
  if (FAILED(parser.SetDefaultSourceFilter())) return 0;
  return 1;
}
