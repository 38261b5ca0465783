// A short run of the sweep of the library (tests/sparse/support/sweep.h):
// random matrices, options, thread counts and work sizes, each case
// checked against its run with room for all and LAPACK's eigenvalues.
//
// A campaign is the same test with the environment set:
//   ZEPH_SWEEP_SEED     first seed (default 1)
//   ZEPH_SWEEP_RUNS     number of seeds (default 30), one case each
//   ZEPH_SWEEP_VERBOSE  one line per case and run, the seeds of each broken
//                       invariant at the end
// e.g. ZEPH_SWEEP_SEED=1000 ZEPH_SWEEP_RUNS=5000 build/ci/tests/sparse_tests --gtest_filter='Sweep.*'
// One seed reproduces its case.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/env.h"
#include "support/sparse_fixture.h"
#include "support/sweep.h"

namespace zephsol::sparse {
namespace {

class Sweep : public OneThreadTest {};

TEST_F(Sweep, RandomMatricesOptionsAndWorkSizesEndAsTheAmpleRun) {
  const auto found = sweep::campaign(testing::env_count("ZEPH_SWEEP_SEED", 1), testing::env_count("ZEPH_SWEEP_RUNS", 30),
                                     std::getenv("ZEPH_SWEEP_VERBOSE") != nullptr);
  for (const sweep::Outcome& o : found)
    for (const auto& f : o.findings) ADD_FAILURE() << "seed " << o.seed << " " << o.what << ": " << f.invariant << ": " << f.text;
}

// Cases that campaigns found stopping the process or ending otherwise than
// the ample run: updates with many delayed columns pushed past the end of
// work (symmetric and L U), the L U update on the front file stopping the
// process, a solution short of work after a factorisation at the least
// figure, keys of the compression that collide (a valid matrix rejected),
// and an ordering that needed more than the least figure.
TEST_F(Sweep, FoundCasesEndAsTheAmpleRun) {
  for (const std::uint64_t seed : {4404u, 5016u, 8139u, 8676u, 12931u, 1207u, 5028u, 2283u, 30923u}) {
    const sweep::Outcome o = sweep::run_isolated(seed);
    for (const auto& f : o.findings) ADD_FAILURE() << "seed " << seed << " " << o.what << ": " << f.invariant << ": " << f.text;
  }
}

}  // namespace
}  // namespace zephsol::sparse
