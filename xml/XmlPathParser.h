// Element paths accepted by the searches of CXmlDoc:
//   name            relative: the next element called "name"
//   name[2]  name[@x='1']  name[sub]  name/sub  name/@x
//                   accepted for form; only the first step's name is matched
//   /name  //name   from the root / from anywhere: accepted, find nothing
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

class XmlPathParser {
public:
    enum Kind { None, Anywhere, FromRoot, Relative };

    static Kind KindOf(const WCHAR* path);
    // 1 when the path has one of the forms above (a path of kind None is valid).
    static bool Validate(const WCHAR* path);
    // Units of the first step's name: up to the end or one of " =/[]".
    static size_t LeadingNameLength(const WCHAR* path);
};
