// A short run of the whole-run fuzzing (tests/fuzz/support/fuzz.h): damaged
// old problem tapes and extreme model values through the program find no
// sanitizer report, no signal or abort, no write without bound, no normal
// end with a non-finite value or, from a checked tape, with other results,
// and no file left behind.
//
// A campaign is the same test with the environment set:
//   ZEPH_FUZZ_SEED   first seed (default 1)
//   ZEPH_FUZZ_RUNS   number of seeds (default 24), two cases each
//   ZEPH_FUZZ_VERBOSE  one line per case
// e.g. ZEPH_FUZZ_SEED=100000 ZEPH_FUZZ_RUNS=3400 build/asan/tests/fuzz_tests
// One seed reproduces its two cases (ZEPH_KEEP_RUNS keeps their directories).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/env.h"
#include "support/fuzz.h"

namespace zephsol::fuzz {
namespace {

TEST(Fuzz, DamagedTapesAndExtremeValuesEndSoundly) {
  ASSERT_FALSE(base_tape().empty()) << "the base run wrote no problem tape";
  const auto found = campaign(testing::env_count("ZEPH_FUZZ_SEED", 1), testing::env_count("ZEPH_FUZZ_RUNS", 24),
                              std::getenv("ZEPH_FUZZ_VERBOSE") != nullptr);
  for (const Outcome& o : found)
    for (const auto& f : o.findings) ADD_FAILURE() << "seed " << o.c.seed << " " << o.c.kind << " (" << o.c.what << "): " << f;
}

// Cases that campaigns found ending on system messages, an abort, a normal
// end with non-finite results or a write without bound: damaged tapes end
// with the message of a damaged tape whether their sets carry checks or
// not, extreme loads under the iterative method with the message of a
// force beyond REAL.
TEST(Fuzz, FoundCasesEndOnAUserMessage) {
  constexpr const char* k566 = "0*** USER FATAL MESSAGE  566,";
  enum Kind { blind, word };
  const struct {
    std::uint64_t seed;
    Kind kind;
    const char* message;
  } cases[] = {
      {11112, blind, k566}, {11337, blind, k566}, {11361, blind, k566}, {11401, blind, k566},
      {11529, blind, k566}, {12241, blind, k566}, {12323, blind, k566}, {13465, blind, k566},
      {11621, blind, k566}, {12319, blind, k566}, {6604, blind, "0*** USER FATAL MESSAGE 5027,"},
      {6626, blind, "0*** USER FATAL MESSAGE 5027,"},
      // A displacement of the restored checkpoint not finite or past REAL.
      {203367, blind, k566}, {308625, blind, k566}, {314685, blind, k566},
      // An equation index that addresses no equation (an assertion of the
      // output of displacements).
      {403699, blind, k566}, {411997, blind, k566},
      // An element count of the load table that made the interval set-up
      // fill a work file without bound.
      {210905, blind, k566}, {505959, blind, k566},
      // A length word of the running total of element loads at INT_MAX (its
      // check overflowed).
      {710032, word, k566}, {743502, word, k566},
      // A stress of a restored state at the largest REAL, whose von Mises
      // value printed as Infinity.
      {710904, word, k566},
      // The longest record of the assembly dictionary at INT_MAX (an
      // overflow, then an assertion of the open core).
      {711945, word, k566},
      // An element's node count at INT_MAX in its connection record (its
      // length check overflowed).
      {714078, word, k566},
      // The largest DOF count of an element at INT_MAX (an overflow in the
      // assembly's plan, then an assertion of the open core).
      {798060, word, k566},
      // The steps done at INT_MAX (the next step's count overflowed).
      {748311, word, k566},
      // Displacements added up past REAL under a huge gravity on a soft
      // material, printed as Infinity: the stresses beyond what the values
      // printed from them can hold end the step.
      {749482, blind, "0*** USER FATAL MESSAGE 5026,"},
  };
  ASSERT_FALSE(base_tape().empty());
  for (const auto& c : cases) {
    for (const TapeForm form : {TapeForm::unchecked, TapeForm::checked}) {
      const Outcome o = c.kind == word ? run_word_case(c.seed, form) : run_case(c.seed, form);
      SCOPED_TRACE(std::to_string(c.seed) + " " + o.c.kind + (form == TapeForm::checked ? " checked" : " without checks"));
      EXPECT_EQ(o.exit, 1);
      EXPECT_EQ(o.message.rfind(c.message, 0), 0u) << o.message;
      for (const auto& f : o.findings) ADD_FAILURE() << o.c.what << ": " << f;
    }
  }
}

}  // namespace
}  // namespace zephsol::fuzz
