// A shared library that loads but is no COM server: it registers nothing
// and has no DllGetClassObject.
#include "platform/wintypes.h"

extern "C" TESSARY_EXPORT int TessaryNotAServer() { return 42; }
