// The cairo interface (programs zelkpdf and zelkpng, told apart by their
// extension): the picture drawn by cairo in device units of 1/300 inch, as
// a vector PDF or an antialiased PNG at a settable resolution.  It fills the
// contract of core/device.h and nothing more.
#pragma once
