// Reports and budgets of the local-search solvers for runs long enough to
// pass 32-bit counts: flips, random walks, decisions and try budgets print
// and compute in full, and the rates stay positive.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>

#include "localsearch/HybridSolver.h"
#include "localsearch/SolverRL.h"
#include "propagation/LocalConsistancyAC.h"
#include "unit/localsearch/LsNet.h"

using namespace lsnet;

namespace {

// Parses the rate from the switch-per-second line on stderr and returns -1 when the line is
// missing, so the EXPECT_GT checks then fail.
double rateIn(const std::string& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex("c # nombre de switch par seconde = (\\S+) switch/s")))
    return -1;
  return std::stod(m[1]);
}

// The counters are set directly above 2^32, with no search run.
TEST(LocalSearchReports, SolverRLFiguresBeyondThirtyTwoBits) {
  std::mt19937 rng(51);
  Net n = randomNet(rng, 6, 3, 8, 1, 0.3);
  SolverRL s(n.cons, n.vars, n.maxArity, n.maxDom, 0, "-wcsp");
  s.cspAC = new LocalConsistancyAC(s.vecCont, s.vecVar, s.maxArity, s.maxDom);
  s.numtry = 7;
  s.numflip = 3000000000LL;
  s.metaheuristic->setNbAleaTry(2500000000LL);
  s.lsTools->nbFlipsPerform = 5000000000LL;
  // 4294967301 is 2^32 + 5, which 32-bit storage would print as 5.
  s.cspAC->nbDecision = 4294967301LL;

  testing::internal::CaptureStderr();
  s.showInter();
  std::string row = testing::internal::GetCapturedStderr();
  // rfind at position 0 tests that the row starts with the try count, flips, 0 and walks.
  EXPECT_EQ(row.rfind("c |      7 | 3000000000 |        0 | 2500000000 |", 0), 0u) << row;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Reports the flip count and the assignment count on stdout and the rate on stderr.
  s.showFinal(0);  // reports and returns
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("c # nombre de switch effectué : 5000000000\nd ASSIGNMENTS 4294967301\n"),
            std::string::npos)
      << out;
  EXPECT_GT(rateIn(err), 0) << err;
}

// The hybrid prints flips and boundaries on stderr, and its stdout must begin with the assignment
// line.
TEST(LocalSearchReports, HybridFiguresBeyondThirtyTwoBits) {
  std::mt19937 rng(52);
  Net n = randomNet(rng, 6, 3, 8, 1, 0.3);
  HybridSolver h(n.cons, n.vars, n.maxArity, n.maxDom, 0, "-rnovelty");
  h.cspAC = new LocalConsistancyAC(h.vecCont, h.vecVar, h.maxArity, h.maxDom);
  h.lsTools->nbFlipsPerform = 5000000000LL;
  h.lsTools->nbBoundaries = 9000000000LL;
  h.cspAC->nbDecision = 4294967301LL;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  h.showFinal(0);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("c # nombre de switch effectué : 5000000000\n"), std::string::npos) << err;
  EXPECT_NE(err.find("c # boundaries augmentation : 9000000000\n"), std::string::npos) << err;
  EXPECT_EQ(out.rfind("d ASSIGNMENTS 4294967301\n", 0), 0u) << out;
  EXPECT_GT(rateIn(err), 0) << err;
}

// Try budgets follow the Luby sequence times 100000 flips past 2^31.
TEST(LocalSearchReports, TryBudgetsPassThirtyTwoBits) {
  std::mt19937 rng(53);
  Net n = randomNet(rng, 4, 3, 4, 1, 0.3);
  SolverRL s(n.cons, n.vars, n.maxArity, n.maxDom, 0, "-wcsp");
  // For try 7 the Luby term is 4, giving 400000. Try 65535 = 2^16 - 1 gives 2^15 = 32768, or
  // 3276800000. Try 2^30 - 1 gives 2^29, or 53687091200000.
  const std::pair<int, int64_t> cases[] = {{1, 100000},
                                           {7, 400000},
                                           {65535, 3276800000LL},
                                           {(1 << 20) - 1, 52428800000LL},
                                           {(1 << 30) - 1, 53687091200000LL}};
  for (const auto& k : cases) {
    s.numtry = k.first;
    // tryBudget reads numtry, so setting it is enough for each case.
    EXPECT_EQ(s.tryBudget(), k.second) << "try " << k.first;
  }
}

}  // namespace
