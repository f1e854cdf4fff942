// The driver's reader chooses the format on the root element: every XCSP
// 2.1 fixture (valid or not) gives exactly the calls, messages and output of
// the XCSP 2.1 reader alone, and every XCSP3 fixture those of the XCSP3
// reader alone.

#include <gtest/gtest.h>

#include <filesystem>

#include "driver/InstanceReader.h"
#include "unit/xcsp/ReaderHarness.h"
#include "unit/xcsp3/Xcsp3Harness.h"

namespace fs = std::filesystem;
using namespace vantor_test;

namespace {

ReadResult readWithDriver(const std::string& xml) {
  RecordingCallback cb;
  InstanceReader reader(cb, false);
  reader.setPreferredExpressionRepresentation(PREFIX);
  return readWith(reader, cb, xml);
}

TEST(InstanceReader, EachFormatGoesToItsOwnReaderUnchanged) {
  int xml21 = 0, xml3 = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(VANTOR_FIXTURES)) {
    if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
    if (e.file_size() > 2000000) continue;
    std::string doc = fileContents(e.path().string());
    bool isXcsp3 = doc.find("format=\"XCSP3\"") != std::string::npos;
    SCOPED_TRACE(e.path().string());
    ReadResult viaDriver = readWithDriver(doc);
    ReadResult alone = isXcsp3 ? readXcsp3(doc) : readDocument(doc);
    EXPECT_EQ(viaDriver.transcript(), alone.transcript());
    (isXcsp3 ? xml3 : xml21)++;
  }
  EXPECT_GT(xml21, 50);
  EXPECT_GT(xml3, 0);
}

}  // namespace
