// Boost.JSON built into the program rather than loaded as a library of its own: one library
// fewer for the dynamic loader before the widget's first frame.
#include <boost/json/src.hpp>
