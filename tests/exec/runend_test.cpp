// Run end, progress file, clocks and the module status line.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "common/regex.h"
#include "frame_support.h"
#include "zephsol/exec/diag.h"
#include "zephsol/exec/msg.h"
#include "zephsol/exec/runend.h"

namespace zephsol {
namespace {

using Lines = std::vector<std::string>;

// Shift-JIS (CP932) bytes of a UTF-8 text, through the C library's iconv.
std::string sjis(const std::string& utf8) {
  // A descriptor converting UTF-8 to CP932; where the C library lacks it, the empty result makes
  // the Progress tests skip.
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Twice the input size is enough: no character takes more bytes in CP932 than in UTF-8.
  std::string in = utf8, out(utf8.size() * 2, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  // iconv moves ip and op on and counts il and ol down; it returns -1 on any failure, such as a
  // character CP932 lacks.
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return {};
  // ol is what is left of the buffer, so this keeps exactly the bytes written.
  out.resize(out.size() - ol);
  return out;
}

class Progress : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    if (sjis("ステージ").empty()) GTEST_SKIP() << "no CP932 conversion";
  }
  // The stage/step line as the file holds it (slash " /") or the console
  // (slash "  /").
  static std::string step_line(const std::string& slash, const char* fields[6]) {
    // As the cases trace: NINTVL over NSTPIV[0], NSTEP over NSTPIV[NINTVL], then steps done over
    // all steps, each in I4; e.g. stage 2 of 3, step 3 of 4, 6 of 10.
    return sjis("ステージ") + fields[0] + slash + fields[1] + sjis("　　ステップ") + fields[2] + slash + fields[3] +
           sjis("　　総ステップ") + fields[4] + slash + fields[5];
  }
};

TEST_F(Progress, FreshRunBeforeTheFirstStep) {
  exec_state().NSTTOT = 10;
  PRGSTS(0);
  // Step and total in I8 fields; step 0 writes only this line and nothing to the console.
  EXPECT_EQ(content("stat"), "       0,      10\n");
  EXPECT_EQ(content("console"), "");
}

TEST_F(Progress, RunningStepOnFileAndConsole) {
  ExecState& e = exec_state();
  e.NSTTOT = 10;
  e.NSTPIV[0] = 3;
  e.NSTPIV[1] = 3;
  e.NSTPIV[2] = 4;
  e.stp.NINTVL = 2;
  e.stp.NSTEP = 3;
  PRGSTS(6);
  const char* f[6] = {"   2", "   3", "   3", "   4", "   6", "  10"};
  const std::string running = sjis("現在解析中");
  // Five double-byte characters.
  ASSERT_EQ(running.size(), 10u);
  EXPECT_EQ(content("stat"), "       6,      10\n" + running + "\n\n" + step_line(" /", f) + "\n");
  EXPECT_EQ(step_line(" /", f).size(), 64u);
  // The console gets the same text without the counts line and with the wider slash.
  EXPECT_EQ(content("console"), running + "\n\n" + step_line("  /", f) + "\n");
}

// On a restart the counts run from the restart point: its own step is 1.
TEST_F(Progress, RestartCountsFromTheRestartPoint) {
  ExecState& e = exec_state();
  e.sys.IRSTRT = 3;
  e.NSTTOT = 20;
  e.NSTBEG = 10;
  e.NSTPIV[0] = 5;
  e.NSTPIV[4] = 6;
  e.stp.NINTVL = 4;
  e.stp.NSTEP = 1;
  struct {
    word n;
    const char* counts;
    const char* cur;
  } cases[] = {{10, "       1,      11", "   1"}, {11, "       2,      11", "   2"}, {20, "      11,      11", "  11"}};
  for (const auto& c : cases) {
    PRGSTS(c.n);
    const char* f[6] = {"   4", "   5", "   1", "   6", c.cur, "  11"};
    EXPECT_EQ(lines("stat"), (Lines{c.counts, sjis("現在解析中"), "", step_line(" /", f)})) << c.n;
  }
}

// Each call rewrites the file: an end code leaves one line (and the error text).
TEST_F(Progress, CompletionCodesReplaceTheStepLines) {
  exec_state().NSTTOT = 4;
  exec_state().stp.NINTVL = 1;
  PRGSTS(2);
  PRGSTS(-1);
  // Each call replaces the whole file, so the step lines written for step 2 are gone.
  EXPECT_EQ(content("stat"), "      -1,       0\n");
  PRGSTS(-2);
  EXPECT_EQ(content("stat"), "      -2,       0\n");
  PRGSTS(-8);
  const std::string error = sjis("エラー終了しました。詳しくはリストをご覧下さい。");
  EXPECT_EQ(error.size(), 48u);
  EXPECT_EQ(content("stat"), "      -8,       0\n" + error + "\n");
  // progress_file_lines gives the same lines the file holds for -8.
  EXPECT_EQ(progress_file_lines(-8), (Lines{"      -8,       0", error}));
}

TEST_F(Progress, FileNameFromTheSolverList) {
  // The fixture's default name is the stat file in its directory.
  EXPECT_EQ(progress_file_name(), path("stat"));
  set_solver_name("STAT", "run 7.sta");
  EXPECT_EQ(progress_file_name(), "run 7.sta");
  reset_exec_state();
  // After reset_exec_state the entry name itself, STAT, is the file name.
  EXPECT_EQ(progress_file_name(), "STAT");
}

using RunEnd = FrameTest;

// Completion code and exit status from the fatal and warning flags.
TEST_F(RunEnd, CompletionCodeAndExitStatus) {
  struct {
    word ierflg, iwrnfl;
    int status;
    const char* first;
  } cases[] = {{0, 0, 0, "      -1,       0"}, {0, 1, 0, "      -2,       0"}, {1, 0, 1, "      -8,       0"},
               {1, 1, 1, "      -8,       0"}, {7, 0, 1, "      -8,       0"}, {-2, 0, 0, "      -2,       0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ierflg << "," << c.iwrnfl);
    EXPECT_EXIT(
        {
          sysw().IERFLG = c.ierflg;
          sysw().IWRNFL = c.iwrnfl;
          RUNEND();
        },
        ::testing::ExitedWithCode(c.status), "");
    EXPECT_EQ(lines("stat").front(), c.first);
    EXPECT_EQ(lines("stat").size(), c.status ? 2u : 1u);
  }
}

// Queued messages are printed at the end; a warning alone gives -2.
TEST_F(RunEnd, PrintsTheQueueFirst) {
  EXPECT_EXIT(
      {
        sysw().NLINE = 0;
        MSGPUT(8313, 273, 0);
        RUNEND();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(lines("erro").front(), "0*** USER WARNING MESSAGE 8313,");
  EXPECT_EQ(content("stat"), "      -2,       0\n");
}

using ModuleStatus = FrameTest;

TEST_F(ModuleStatus, LineUnderSwitchFourWithHeadingOnce) {
  // Without switch 4 a module begin prints nothing.
  MODBGN("GP1     ");
  EXPECT_EQ(content("console"), "");
  // From here the heading comes once, before the first status line, then one line per module
  // begin, the same on console and error log.
  DIAGST(4, 1);
  sysw().NBLKIO = 100;  // 3.33 estimated seconds
  MODBGN("SDR     ");
  MODBGN("EMG     ");
  const Lines con = lines("console");
  ASSERT_EQ(con.size(), 3u);
  EXPECT_EQ(lines("erro"), con);
  const std::regex heading(R"( \d\d:\d\d:\d\d\.  CPU SEC   IO SEC    BLOCKS  MODULE STATUS)");
  EXPECT_TRUE(std::regex_match(con[0], heading)) << con[0];
  // The I/O seconds come from NBLKIO times 0.0333, 3.33 for 100, printed with one decimal.
  const std::regex status(R"( \d\d:\d\d:\d\d\. {4}\d\.\d{3}      3\.3         0  (SDR|EMG)     BEGN)");
  EXPECT_TRUE(std::regex_match(con[1], status)) << con[1];
  EXPECT_TRUE(con[1].ends_with("  SDR     BEGN"));
  EXPECT_TRUE(std::regex_match(con[2], status)) << con[2];
  EXPECT_TRUE(con[2].ends_with("  EMG     BEGN"));
}

// At most ten words follow the counts.
TEST_F(ModuleStatus, WordsAfterTheCounts) {
  std::vector<word> words;
  for (const char* w : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF", "GGGG", "HHHH", "IIII", "JJJJ", "KKKK"})
    words.push_back(name_word(w));
  // Eleven words given, ten printed: KKKK is dropped.
  MODSTS(words.data(), 11);
  const Lines con = lines("console");
  ASSERT_EQ(con.size(), 2u);
  EXPECT_TRUE(con[1].ends_with("        0  AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHHIIIIJJJJ")) << con[1];
  // Forty columns of time and counts, then ten four-letter words.
  EXPECT_EQ(con[1].size(), 40u + 40u);
}

TEST(Clocks, TextsAndElapsedTime) {
  reset_exec_state();
  // DATMDY is month, day and two-digit year; TIMHMS is hours, minutes and seconds.
  EXPECT_TRUE(std::regex_match(DATMDY(), std::regex(R"((0[1-9]|1[0-2])/[0-3]\d/\d\d)"))) << DATMDY();
  EXPECT_TRUE(std::regex_match(TIMHMS(), std::regex(R"([0-2]\d:[0-5]\d:[0-6]\d)"))) << TIMHMS();
  // Right after reset_exec_state the elapsed time is zero, and later calls never give less.
  EXPECT_EQ(ELAPSD(), 0.0f);
  const float a = ELAPSD();
  EXPECT_GE(ELAPSD(), a);
  sysw().NBLKIO = 1000;
  // IOSECS is NBLKIO times 0.0333 as a float product.
  EXPECT_EQ(IOSECS(), 1000.0f * 0.0333f);
}

}  // namespace
}  // namespace zephsol
