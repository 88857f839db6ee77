#pragma once

namespace obrix {

// "@(#)PROGRAM:ObrixLib  PROJECT:obrixlib-9" and a line feed.
extern const unsigned char ObrixLibVersionString[];
extern const double ObrixLibVersionNumber;

}  // namespace obrix
