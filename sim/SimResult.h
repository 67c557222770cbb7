#pragma once

#include "trace/TraceFormat.h"

namespace sim {

// What each simulated entry point returns: the trace's result codes.
using SimResult = trace::Result;

} // namespace sim
