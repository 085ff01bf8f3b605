# Writes the resource text into a C++ source as one string constant.
file(READ ${INPUT} text)
string(REPLACE ")MWRC\"" "" text "${text}")
file(WRITE ${OUTPUT}.new "extern const char kMWRcText[];\nconst char kMWRcText[] = R\"MWRC(${text})MWRC\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
