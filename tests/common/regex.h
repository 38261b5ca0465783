// <regex> for the tests. GCC 12 with the sanitizers (the asan preset: -O1
// -fsanitize=address,undefined) reports members of the library's regex
// automaton as maybe uninitialised (-Wmaybe-uninitialized) where they are
// not; the warning is silenced for the library's header alone.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
