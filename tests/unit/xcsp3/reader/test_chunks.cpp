// The document read from a stream in 4096-byte chunks, shifted by 0 to 63
// bytes so that the chunk borders fall inside every kind of token (tuples,
// jokers, domains, compact lists, expressions): always the same calls.

#include <gtest/gtest.h>

#include <sstream>

#include "unit/xcsp3/Xcsp3Harness.h"

using namespace vantor_test;

namespace {

// The padding sits in a leading XML comment, so each extra byte shifts all later text by one
// position against fixed chunk borders. The body holds 60 variables with three-part domains and a
// 400-tuple table whose jokers fall where (t*31+k)%53 is 0. It also has a 60-term sum, a compact
// array range and a conflicts list.
std::string bigDocument(const std::string& padding) {
  std::ostringstream d;
  d << "<?xml version=\"1.0\"?>\n<!--" << padding << "-->\n"
    << "<instance format=\"XCSP3\" type=\"CSP\"><variables>\n";
  for (int i = 0; i < 60; ++i)
    d << "<var id=\"v" << i << "\"> -5..-3 " << i << " 100..120 </var>\n";
  d << "<array id=\"a\" size=\"[30][4]\"> 0..9 </array>\n</variables><constraints>\n"
    << "<extension><list> a[][0] </list><supports>";
  for (int t = 0; t < 400; ++t) {
    d << "(";
    for (int k = 0; k < 30; ++k)
      d << (k ? "," : "") << ((t * 31 + k) % 53 == 0 ? "*" : std::to_string((t * k) % 10));
    d << ")";
  }
  d << "</supports></extension>\n<intension> eq(add(";
  for (int i = 0; i < 60; ++i) d << (i ? ", " : "") << "v" << i;
  d << "), 1234) </intension>\n<allDifferent> a[1..28][1..3] </allDifferent>\n"
    << "<extension><list> v0 </list><conflicts>";
  for (int i = -5; i < 130; i += 2) d << i << " ";
  d << "</conflicts></extension>\n</constraints></instance>\n";
  return d.str();
}

TEST(Xcsp3Chunks, BordersAnywhereGiveTheSameCalls) {
  std::string reference;
  // All 64 shifts are read from a stream, and each call transcript must equal the one from shift
  // 0; ASSERT_EQ stops at the first shift that differs.
  for (int shift = 0; shift < 64; ++shift) {
    std::string doc = bigDocument(std::string(shift, 'p'));
    ReadResult r;
    RecordingCallback cb;
    xcsp3::Xcsp3Reader reader(cb, false);
    std::istringstream in(doc);
    try {
      reader.parse(in);
    } catch (const std::runtime_error& e) {
      FAIL() << "shift " << shift << ": " << e.what();
    }
    if (shift == 0) {
      reference = cb.text();
      // The document must span more than four 4096-byte chunks for the shifts to matter.
      ASSERT_GT(doc.size(), 4u * 4096);
      // The probe is tuple t=2: its values are (2k)%10, so 0 2 4 6 8 repeating. No joker falls in
      // it, because (62+k)%53 is 0 only at k=44, past the 30 values.
      EXPECT_NE(reference.find("\ntuple 0 2 4 6 8 0 2 4 6 8 0 2"), std::string::npos);
    } else {
      ASSERT_EQ(cb.text(), reference) << "shift " << shift;
    }
  }
}

}  // namespace
