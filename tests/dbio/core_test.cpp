// The open core: word space, alignment, the solver array after it, the end
// of core routines and the limit of the 32-bit word index.
#include <gtest/gtest.h>

#include <cstdint>

#include "zephsol/dbio/core.h"
#include "common/testing.h"
#include "zephsol/exec/records.h"

namespace zephsol {
namespace {

using testing::FreshFileSystem;

TEST(Core, WordsRealsAndDoublesShareOneAlignedSpace) {
  FreshFileSystem fs(2);
  const WordSpace& c = core();
  // Each megabyte given to FreshFileSystem gives 262144 words.
  ASSERT_EQ(c.size(), 2 * 262144);
  // Word indexes start at 1, and word 1 sits on a 64-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&c.w(1)) % 64, 0u);
  // Any word index, odd ones included, can start an 8-byte-aligned double, so words, reals and
  // doubles overlay one space.
  for (std::int64_t i : {1, 3, 1001, 2 * 262144 - 1})
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.doubles(i, 1).data()) % 8, 0u) << i;
  EXPECT_EQ(c.w(7), 0);  // cleared
  c.set_d(5, -2.5);
  EXPECT_EQ(c.doubles(5, 1)[0], -2.5);
  EXPECT_EQ(c.d(5), -2.5);
  c.set_r(9, 0.001f);
  EXPECT_EQ(c.r(9), 0.001f);
  EXPECT_EQ(c.w(9), real_word(0.001f));
  c.words(100, 3)[2] = 42;
  EXPECT_EQ(c.w(102), 42);
  EXPECT_EQ(c.index_of(&c.w(102)), 102);
  const word outside = 0;
  // A pointer outside the space maps to 0, which is never a valid index.
  EXPECT_EQ(c.index_of(&outside), 0);
}

TEST(Core, EndOfCoreRoutines) {
  FreshFileSystem fs(3);
  EXPECT_EQ(sysw().COREND, 1 + 3 * 262144);
  // COREND is one past the last word, 1+3*262144, and CORLFT(i) is COREND-i: 786432 from word 1, 1
  // from the last word.
  EXPECT_EQ(CORLFT(1), 3 * 262144);
  EXPECT_EQ(CORLFT(3 * 262144), 1);
  // After CORLIM(1000), COREND is 998, so the words from 990 number 8.
  CORLIM(1000);
  EXPECT_EQ(sysw().COREND, 998);
  EXPECT_EQ(CORLFT(990), 8);
}

TEST(Core, SolverArrayFollowsTheOpenCore) {
  FreshFileSystem fs(1);
  EXPECT_EQ(solver_array_index(), 0);
  EXPECT_EQ(solver_array_allocate(0), 0);
  // The array begins just past the open core's last word, 262144+1 with one megabyte; the core
  // grows by two megabytes for it and later requests return the same place.
  const word at = solver_array_allocate(2);
  EXPECT_EQ(at, 262144 + 1);
  EXPECT_EQ(solver_array_allocate(5), at);  // allocated once
  EXPECT_EQ(core().size(), 3 * 262144);
  const auto v = core().doubles(at, 2 * 131072);
  v.back() = 1.0;
  // Double k of the array sits at word at+2k.
  EXPECT_EQ(core().d(at + 2 * (2 * 131072 - 1)), 1.0);
  EXPECT_EQ(sysw().COREND, 1 + 262144);  // the open core ends where it did
}

TEST(Core, NothingToAllocate) {
  FreshFileSystem fs(1);
  EXPECT_FALSE(core_allocate(0));
  EXPECT_FALSE(core_allocate(-3));
}

TEST(CoreDeath, SpaceBeyondTheWordIndexIsRefused) {
  FreshFileSystem fs(1);
  // 8192 megabytes are 8192*262144 = 2^31 words, one more than a signed 32-bit index reaches.
  EXPECT_EXIT(core_allocate(8192), ::testing::ExitedWithCode(1), "");
  const std::string errors = fs.read("errors");
  EXPECT_NE(errors.find("WORKING STORAGE OF 8192 MEGABYTES EXCEEDS THE LIMIT OF 8191 MEGABYTES"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("TABLE LENGTH     8192 EXCEEDED THE INTERNAL LIMIT"), std::string::npos) << errors;

  sysw().MEMO = 9000;
  EXPECT_EXIT(CORINI(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(fs.read("errors").find("WORKING STORAGE OF 9000 MEGABYTES"), std::string::npos);

  // Open core and solver array together.
  if (!core_allocate(8000)) GTEST_SKIP() << "8000 megabytes of address space are not to be had here";
  // Open core and array count together: 8000+192 makes 8192 and is refused, 191 fits after the
  // 8000*262144 open-core words.
  EXPECT_EXIT(solver_array_allocate(192), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(fs.read("errors").find("WORKING STORAGE OF 8192 MEGABYTES"), std::string::npos);
  EXPECT_EQ(solver_array_allocate(191), 8000 * 262144 + 1);
}

TEST(CoreDeath, IndexOutsideTheSpaceIsCaught) {
#ifdef NDEBUG
  // The deaths below come from assertions, which NDEBUG builds leave out.
  GTEST_SKIP() << "assertions are off in this build";
#endif
  FreshFileSystem fs(1);
  // 262145 is one past the single megabyte, and 0 is below the first index.
  EXPECT_DEATH(core().w(262145), "out of range");
  EXPECT_DEATH(core().w(0), "out of range");
}

}  // namespace
}  // namespace zephsol
