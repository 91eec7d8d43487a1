// The counting operator new of the log's tests, so that this program counts allocations the
// same way.
#include <tests/log/Allocations.cpp>  // NOLINT(bugprone-suspicious-include)
