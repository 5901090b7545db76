// The mark of the names libmdlid3.so exports: the calls of mdlID3.h. The library is built
// with every other name hidden, so a call of the module's inner headers cannot become part
// of its binary interface by accident.
#pragma once

#if defined(__GNUC__)
#define MDLID3_API __attribute__((visibility("default")))
#else
#define MDLID3_API
#endif
