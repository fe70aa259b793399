// The DMP-29/DMP-7 pen plotter interface (program zelkhi): the plotters'
// command language in steps of 0.005 inch, y upward, relative to the origin
// the operator and the set-up leave.  Besides the contract of core/device.h
// it tells which model was chosen (for its tests).
#pragma once

int dmp_plotter_model();  // 7 or 29 once dev_init has chosen, else 0
