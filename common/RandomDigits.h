// Random names from the system's generator (the run-time's rand_s, which takes the system's own
// generator in advapi32).
#pragma once

#include <string>

// count random lower-case hexadecimal digits; empty when the generator fails.
std::wstring RandomHexDigits(size_t count);
