// Compiled by the layer tests with a layer's include folders: PROBE_HEADER must be found
// from a layer it belongs to, and must not be from one before it.
#include PROBE_HEADER
