/*
 * Holds the library's version as a text and as a number.
 */
#include <obrix/ObrixVersion.h>

namespace obrix {

const unsigned char ObrixLibVersionString[] = "@(#)PROGRAM:ObrixLib  PROJECT:obrixlib-9\n";
const double ObrixLibVersionNumber = 9.0;

}  // namespace obrix
