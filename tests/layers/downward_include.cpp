// Must compile: the control for upward_include.cpp, with the same target
// setup and an include of the layer's own header.
#include "format/value_stream.h"

int LayerProbe() { return 0; }
