// The viewer: command line, data files, the picture, the viewpoint, and
// the program's start and end.  A plot is a value (plot.h), made of what
// was asked for (request.h), the data (plot_data.h), what is drawn
// (scene.h) and the view (view.h); a drawing draws it on a device with a
// core of its own, and a screen keeps its session (session.h).
#pragma once

#include "plot.h"
